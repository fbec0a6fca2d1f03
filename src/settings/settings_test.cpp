#include "settings/settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "support/temp_board.h"

namespace {

class ReadSettingsTest : public ::testing::Test {
 protected:
  Status Read(const std::string& bytes) {
    board_.Write("ZANDREL.CFG", bytes);
    return ReadSettings(run_, *files_, ProgramPath());
  }
  ShortText ProgramPath() const { return ShortText(HostPathToDos(board_.Path("zandrel"))); }

  TempBoard board_;
  std::unique_ptr<FileSystem> files_ = NewHostFileSystem(DriveMap());
  RunState run_;
  const SettingsRecord& settings_ = run_.Settings;
};

TEST_F(ReadSettingsTest, KeysAndValues) {
  ASSERT_TRUE(Read("% comment\r\n; LOGFILE ignored.log\r\n"
                   "logfile C:\\BBS\\Activity.Log remark here\r\n"
                   "  FlSearch  areas.lst\r\n"
                   "COUNTER [00]\r\nSENDID Sent\r\n"
                   "LOGFILEX nope\r\n"
                   "FLSEARCH\tx.lst\r\n"  // a tab joins key and value: no key
                   " ;SENDID no\r\n"      // not a comment, but no key either
                   "\r\n   \r\n")
                  .ok());
  EXPECT_EQ(settings_.LogFilePath, "C:\\BBS\\Activity.Log");
  EXPECT_EQ(settings_.AreaListPath, "areas.lst");
  EXPECT_EQ(settings_.CounterTemplate, "[00]");
  EXPECT_EQ(settings_.SendMarker, "Sent");
  EXPECT_EQ(settings_.ExcludeCount, 0);
}

TEST_F(ReadSettingsTest, LastLineWinsAndEmptyValueClears) {
  ASSERT_TRUE(Read("LOGFILE a.log\r\nLOGFILE b.log\r\nSENDID x\r\nSENDID\r\n").ok());
  EXPECT_EQ(settings_.LogFilePath, "b.log");
  EXPECT_EQ(settings_.SendMarker, "");
}

TEST_F(ReadSettingsTest, ExcludePatterns) {
  std::string text = "NOCOUNT GIFF\r\nNOCOUNT\r\nnocount zip\r\n";
  for (int i = 0; i < 50; ++i) text += "NOCOUNT " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(Read(text).ok());
  EXPECT_EQ(settings_.ExcludeCount, 50);
  EXPECT_EQ(settings_.ExcludeList[0], "GIF");
  EXPECT_EQ(settings_.ExcludeList[1], "");
  EXPECT_EQ(settings_.ExcludeList[2], "zip");
  EXPECT_EQ(settings_.ExcludeList[49], "46");
}

TEST_F(ReadSettingsTest, LineLimitsAndFileEnds) {
  // Only the first 255 characters of a line count; Ctrl-Z ends the file; the
  // last line needs no line end; LF alone ends a line as CR LF does.
  std::string long_line = "SENDID " + std::string(260, 'M');
  ASSERT_TRUE(
      Read(long_line + "\r\nCOUNTER (000)\nLOGFILE lf.log\r\nFLSEARCH a\x1Aq.lst\r\nLOGFILE after.log\r\n").ok());
  EXPECT_EQ(settings_.SendMarker.length, 255 - 7);
  EXPECT_EQ(settings_.CounterTemplate, "(000)");
  EXPECT_EQ(settings_.AreaListPath, "a");
  EXPECT_EQ(settings_.LogFilePath, "lf.log");

  ASSERT_TRUE(Read("LOGFILE last.log").ok());
  EXPECT_EQ(settings_.LogFilePath, "last.log");
}

TEST_F(ReadSettingsTest, EmptyFileSetsNothing) {
  run_.Settings.LogFilePath = ShortText("kept");
  ASSERT_TRUE(Read("").ok());
  EXPECT_EQ(settings_.ExcludeCount, 0);
  EXPECT_EQ(settings_.LogFilePath, "kept");
}

TEST_F(ReadSettingsTest, MissingFileFailsAtItsOpening) {
  Status s = ReadSettings(run_, *files_, ProgramPath());
  EXPECT_EQ(s.code(), kFileNotFound);
  EXPECT_EQ(s.place(), FailPlace(kPlaceSettings, 1));
  EXPECT_EQ(s.host_path(), board_.Path("ZANDREL.CFG"));
}

TEST(SettingsPathTest, BesideTheProgramOrInTheCurrentDirectory) {
  EXPECT_EQ(SettingsPath(ShortText("C:\\BBS\\UTIL\\ZANDREL.EXE")), "C:\\BBS\\UTIL\\ZANDREL.CFG");
  EXPECT_EQ(SettingsPath(ShortText("\\srv\\bbs\\zandrel")), "\\srv\\bbs\\ZANDREL.CFG");
  EXPECT_EQ(SettingsPath(ShortText()), "ZANDREL.CFG");
}

}  // namespace
