/*
 * Runs the settings reader over small files on a temporary board and checks the fields, status and
 * remarks that come back. The fixture writes ZANDREL.CFG, passes a program path in the same
 * directory and looks at the result through a reference into the run state. That state lasts for
 * one test, so a second read starts from what the first one left. The nearest-key and path
 * functions need no file and take plain strings.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/failure_places.h"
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
  // Only the directory matters: the reader puts ZANDREL.CFG in place of the last name, and no test
  // here creates the program file.
  std::string ProgramPath() const { return HostPathToDos(board_.Path("zandrel")); }

  TempBoard board_;
  std::unique_ptr<FileSystem> files_ = NewHostFileSystem(DriveMap());
  RunState run_;
  // Refers into run_, so it must be declared after it; a test that presets a field writes through
  // run_.Settings.
  const SettingsRecord& settings_ = run_.Settings;
};

TEST_F(ReadSettingsTest, KeysAndValues) {
  // Keys match in any case and after leading blanks, but only as whole words, so LOGFILEX sets
  // nothing. The value is the second word alone, which drops the remark.
  ASSERT_TRUE(Read("% comment\r\n; LOGFILE ignored.log\r\n"
                   "logfile C:\\BBS\\Activity.Log remark here\r\n"
                   "  FlSearch  areas.lst\r\n"
                   "COUNTER [00]\r\nSENDID Sent\r\n"
                   "LOGFILEX nope\r\n"
                   "FLSEARCH\tx.lst\r\n"  // a tab separates key and value, as a blank does
                   " ;SENDID no\r\n"      // not a comment, but no key either
                   "\r\n   \r\n")
                  .ok());
  EXPECT_EQ(settings_.LogFilePath, "C:\\BBS\\Activity.Log");
  EXPECT_EQ(settings_.AreaListPath, "x.lst");
  EXPECT_EQ(settings_.CounterTemplate, "[00]");
  EXPECT_EQ(settings_.SendMarker, "Sent");
  EXPECT_EQ(settings_.ExcludeCount, 0);
}

TEST_F(ReadSettingsTest, LastLineWinsAndEmptyValueClears) {
  // A key without a value stores an empty text over the old one, so SENDID ends empty, not x.
  ASSERT_TRUE(Read("LOGFILE a.log\r\nLOGFILE b.log\r\nSENDID x\r\nSENDID\r\n").ok());
  EXPECT_EQ(settings_.LogFilePath, "b.log");
  EXPECT_EQ(settings_.SendMarker, "");
}

TEST_F(ReadSettingsTest, ExcludePatterns) {
  // GIFF is cut to three characters, the bare NOCOUNT takes a slot with an empty pattern, and zip
  // keeps its lower case. These fill slots 0 to 2, so number i lands in slot i + 3: slot 49 holds
  // 46, and 47 to 49 find the list full.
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
  // The q is no hex digit, so the \x1A escape ends before it. FLSEARCH is left with a, and LOGFILE
  // after.log lies behind the Ctrl-Z, so lf.log stands.
  ASSERT_TRUE(
      Read(long_line + "\r\nCOUNTER (000)\nLOGFILE lf.log\r\nFLSEARCH a\x1Aq.lst\r\nLOGFILE after.log\r\n").ok());
  // SENDID and its blank take 7 of the 255 characters, which leaves 248 of the 260 Ms.
  EXPECT_EQ(settings_.SendMarker.length, 255 - 7);
  EXPECT_EQ(settings_.CounterTemplate, "(000)");
  EXPECT_EQ(settings_.AreaListPath, "a");
  EXPECT_EQ(settings_.LogFilePath, "lf.log");

  ASSERT_TRUE(Read("LOGFILE last.log").ok());
  EXPECT_EQ(settings_.LogFilePath, "last.log");
}

TEST_F(ReadSettingsTest, EmptyFileSetsNothing) {
  // Preset by hand to show that a read without a LOGFILE line leaves this field alone.
  run_.Settings.LogFilePath = ShortText("kept");
  ASSERT_TRUE(Read("").ok());
  EXPECT_EQ(settings_.ExcludeCount, 0);
  EXPECT_EQ(settings_.LogFilePath, "kept");
}

TEST_F(ReadSettingsTest, MissingFileFailsAtItsOpening) {
  // Nothing is written first. The status names the missing file by its host path, not its DOS
  // form.
  Status s = ReadSettings(run_, *files_, ProgramPath());
  EXPECT_EQ(s.code(), kFileNotFound);
  EXPECT_EQ(s.place(), FailPlace(kPlaceSettings, 1));
  EXPECT_EQ(s.host_path(), board_.Path("ZANDREL.CFG"));
}

// The lines a new sysop writes that do not do what was meant, each told with
// its line number; the lines themselves are read as ever.
TEST_F(ReadSettingsTest, RemarksOnLinesThatLikelyDoNotDoWhatWasMeant) {
  std::string text =
      "; Zandrel settings\r\n"
      "LOGFILE\t/srv/bbs/activity.log\r\n"  // a tab separates key and value: nothing to say
      "LOGFIEL /srv/bbs/activity.log\r\n"
      "FLSERACH /srv/bbs/areas.lst\r\n"
      "FILESEARCH /srv/bbs/areas.lst\r\n"
      "COUNTER=[00]\r\n"
      "SENDID Sent\tto\r\n"
      "sendid Sent\r\n"
      "NOCOUNT\r\n"
      "NOCOUNT JPEG\r\n"
      "# pictures are not counted\r\n"
      " ; indented\r\n"
      "COLOR blue\r\n"
      "\r\n"
      "NOCOUNT GIF\r\n";
  for (int i = 0; i < 48; ++i) text += "NOCOUNT " + std::to_string(i) + "\r\n";  // the 51st is line 63
  board_.Write("ZANDREL.CFG", text);
  std::vector<SettingsRemark> remarks;
  ASSERT_TRUE(ReadSettings(run_, *files_, ProgramPath(), &remarks).ok());
  std::vector<std::string> said;
  for (const auto& remark : remarks) said.push_back(DescribeSettingsRemark(remark));
  EXPECT_EQ(said, (std::vector<std::string>{
                      "line 3: LOGFIEL is no key, so the line is passed over; the nearest key is LOGFILE",
                      "line 4: FLSERACH is no key, so the line is passed over; the nearest key is FLSEARCH",
                      "line 5: FILESEARCH is no key, so the line is passed over; the nearest key is FLSEARCH",
                      "line 6: COUNTER=[00]: '=' joins COUNTER to its value, so the line sets nothing (a key and "
                      "its value are separated by blanks or tabs)",
                      "line 8: SENDID is set again; this later line wins",
                      "line 9: NOCOUNT without a pattern leaves out every file",
                      "line 10: NOCOUNT JPEG: only its first three characters count, JPE",
                      "line 11: # does not make the line a comment (only ; or % as its very first character does), "
                      "so it is passed over as no key",
                      "line 12: ; does not make the line a comment (only ; or % as its very first character does), "
                      "so it is passed over as no key",
                      "line 13: COLOR is no key, so the line is passed over (the keys are LOGFILE, FLSEARCH, "
                      "COUNTER, SENDID and NOCOUNT)",
                      "line 63: a NOCOUNT line past the 50th, so it is not read",
                  }));
  EXPECT_EQ(settings_.SendMarker, "Sent");
  EXPECT_EQ(settings_.ExcludeCount, 50);
}

// FLSERACH swaps two letters and FLSRCH lacks two, so both are two edits away, while LOG is four
// short of LOGFILE and gets no suggestion. COUNT is two edits from COUNTER and from NOCOUNT alike,
// so its row also fixes which of them wins.
TEST(NearestSettingsKeyTest, TwoEditsAwayOrThreeForLongWords) {
  struct Case {
    const char* word;
    const char* nearest;
  } cases[] = {
      {"LOGFILE", "LOGFILE"},
      {"logfil", "LOGFILE"},
      {"LOG_FILE", "LOGFILE"},
      {"LOGFILES", "LOGFILE"},
      {"FLSERACH", "FLSEARCH"},
      {"FILESEARCH", "FLSEARCH"},
      {"FLSRCH", "FLSEARCH"},
      {"COUNT", "COUNTER"},
      {"SENDIT", "SENDID"},
      {"SEND", "SENDID"},
      {"NOCOUNTS", "NOCOUNT"},
      {"NO_COUNT", "NOCOUNT"},
      {"LOG", ""},
      {"AREAS", ""},
      {"COLOR", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestSettingsKey(c.word), std::string_view(c.nearest)) << c.word;
}

// The last name is replaced whole, so it makes no difference whether the program file has an
// extension.
TEST(SettingsPathTest, BesideTheProgramOrInTheCurrentDirectory) {
  EXPECT_EQ(SettingsPath("C:\\BBS\\UTIL\\ZANDREL.EXE"), "C:\\BBS\\UTIL\\ZANDREL.CFG");
  EXPECT_EQ(SettingsPath("\\srv\\bbs\\zandrel"), "\\srv\\bbs\\ZANDREL.CFG");
  EXPECT_EQ(SettingsPath(""), "ZANDREL.CFG");
}

// Each EXTRALOG line adds a log with its format, in the order of the lines;
// LOGFORMAT sets LOGFILE's; the first word naming no format is kept for the
// run to refuse.
TEST_F(ReadSettingsTest, ExtraLogsAndFormats) {
  // Four EXTRALOG lines give three logs, because the one without a path adds none. A log without a
  // format word gets kBoard. The second LOGFORMAT overrides the first.
  ASSERT_TRUE(Read("LOGFILE node1.log\r\n"
                   "EXTRALOG node2.log\r\n"
                   "extralog\tC:\\BBS\\DSZ1.LOG\tdszlog  remark\r\n"
                   "EXTRALOG /var/log/xferlog XferLog\r\n"
                   "EXTRALOG\r\n"
                   "LOGFORMAT xferlog\r\n"
                   "LOGFORMAT BBS\r\n")
                  .ok());
  EXPECT_EQ(settings_.LogFilePath, "node1.log");
  EXPECT_EQ(settings_.LogFileFormat, LogFormat::kBoard);
  ASSERT_EQ(settings_.ExtraLogCount, 3);
  EXPECT_EQ(settings_.ExtraLogs[0].path, "node2.log");
  EXPECT_EQ(settings_.ExtraLogs[0].format, LogFormat::kBoard);
  EXPECT_EQ(settings_.ExtraLogs[1].path, "C:\\BBS\\DSZ1.LOG");
  EXPECT_EQ(settings_.ExtraLogs[1].format, LogFormat::kDszLog);
  EXPECT_EQ(settings_.ExtraLogs[2].format, LogFormat::kXferLog);
  EXPECT_TRUE(settings_.UnknownFormat.Empty());

  // A count of 1 after the earlier 3 shows that the extra logs start afresh with each read. KERMIT
  // is no format either, but Zmodem came first and stays, and a.log is still counted.
  ASSERT_TRUE(Read("LOGFORMAT Zmodem\r\nEXTRALOG a.log KERMIT\r\n").ok());
  EXPECT_EQ(settings_.UnknownFormat, "Zmodem");
  EXPECT_EQ(settings_.ExtraLogCount, 1);
}

TEST_F(ReadSettingsTest, ExtraLogRemarks) {
  std::string lines = "LOGFILE a.log\r\nLOGFILE b.log\r\nLOGFORMAT BBS\r\nLOGFORMAT DSZLOG\r\nEXTRALGO c.log\r\n";
  for (int i = 0; i <= kMaxExtraLogs; ++i) lines += "EXTRALOG x" + std::to_string(i) + ".log\r\n";
  board_.Write("ZANDREL.CFG", lines);
  std::vector<SettingsRemark> remarks;
  ASSERT_TRUE(ReadSettings(run_, *files_, ProgramPath(), &remarks).ok());
  EXPECT_EQ(settings_.ExtraLogCount, kMaxExtraLogs);
  std::vector<std::string> said;
  for (const SettingsRemark& remark : remarks) said.push_back(DescribeSettingsRemark(remark));
  std::vector<std::string> want = {
      "line 2: LOGFILE is set again; this later line wins (EXTRALOG names a log to read besides it)",
      "line 4: LOGFORMAT is set again; this later line wins",
      "line 5: EXTRALGO is no key, so the line is passed over; the nearest key is EXTRALOG",
      "line 38: an EXTRALOG line past the first 32, so its log is not read",
  };
  EXPECT_EQ(said, want);
}

}  // namespace
