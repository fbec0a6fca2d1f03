#include "settings/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "run/globals.h"
#include "support/temp_board.h"

namespace {

class ReadSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZANDREL_HOME", board_.dir().c_str(), 1);
    Settings = SettingsRecord();
  }
  void TearDown() override { unsetenv("ZANDREL_HOME"); }
  void Read(const std::string& bytes) {
    board_.Write("ZANDREL.CFG", bytes);
    ReadSettings();
  }
  TempBoard board_;
};

TEST_F(ReadSettingsTest, KeysAndValues) {
  Read(
      "% comment\r\n; LOGFILE ignored.log\r\n"
      "logfile C:\\BBS\\Activity.Log remark here\r\n"
      "  FlSearch  areas.lst\r\n"
      "COUNTER [00]\r\nSENDID Sent\r\n"
      "LOGFILEX nope\r\n"
      "FLSEARCH\tx.lst\r\n"  // a tab joins key and value: no key
      " ;SENDID no\r\n"      // not a comment, but no key either
      "\r\n   \r\n");
  EXPECT_EQ(Settings.LogFilePath, "C:\\BBS\\Activity.Log");
  EXPECT_EQ(Settings.AreaListPath, "areas.lst");
  EXPECT_EQ(Settings.CounterTemplate, "[00]");
  EXPECT_EQ(Settings.SendMarker, "Sent");
  EXPECT_EQ(Settings.ExcludeCount, 0);
}

TEST_F(ReadSettingsTest, LastLineWinsAndEmptyValueClears) {
  Read("LOGFILE a.log\r\nLOGFILE b.log\r\nSENDID x\r\nSENDID\r\n");
  EXPECT_EQ(Settings.LogFilePath, "b.log");
  EXPECT_EQ(Settings.SendMarker, "");
}

TEST_F(ReadSettingsTest, ExcludePatterns) {
  std::string text = "NOCOUNT GIFF\r\nNOCOUNT\r\nnocount zip\r\n";
  for (int i = 0; i < 50; ++i) text += "NOCOUNT " + std::to_string(i) + "\r\n";
  Read(text);
  EXPECT_EQ(Settings.ExcludeCount, 50);
  EXPECT_EQ(Settings.ExcludeList[0], "GIF");
  EXPECT_EQ(Settings.ExcludeList[1], "");
  EXPECT_EQ(Settings.ExcludeList[2], "zip");
  EXPECT_EQ(Settings.ExcludeList[49], "46");
}

TEST_F(ReadSettingsTest, LineLimitsAndFileEnds) {
  // Only the first 255 characters of a line count; Ctrl-Z ends the file; the
  // last line needs no line end; LF alone does not end a line.
  std::string long_line = "SENDID " + std::string(260, 'M');
  Read(long_line + "\r\nCOUNTER (000)\nLOGFILE lf.log\r\nFLSEARCH a\x1Aq.lst\r\nLOGFILE after.log\r\n");
  EXPECT_EQ(Settings.SendMarker.length, 255 - 7);
  EXPECT_EQ(Settings.CounterTemplate, "(000)\nLOGFILE");
  EXPECT_EQ(Settings.AreaListPath, "a");
  EXPECT_EQ(Settings.LogFilePath, "");

  Read("LOGFILE last.log");
  EXPECT_EQ(Settings.LogFilePath, "last.log");
}

TEST_F(ReadSettingsTest, EmptyFileSetsNothing) {
  Settings.LogFilePath = ShortText("kept");
  Read("");
  EXPECT_EQ(Settings.ExcludeCount, 0);
  EXPECT_EQ(Settings.LogFilePath, "kept");
}

TEST_F(ReadSettingsTest, MissingFileEndsTheRun) {
  EXPECT_EXIT(ReadSettings(), testing::ExitedWithCode(2), "");
}

}  // namespace
