#include "log/xfer_log.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "log/log_stamp.h"
#include "settings/date_time.h"
#include "support/transfer_log_test.h"
#include "support/transfer_verdict_print.h"

namespace {

// current-time and the three fields after it, as a server writes them.
const std::string kFront = "Wed Dec 16 21:05:04 2026 12 dialup7.example.net 1487360 ";

DayNumber Date(int day, int month, int year) { return DayNumberOf(day, month, year); }

class XferLogTest : public TransferLogTest<ExamineXferLogLine> {};

// Lines as the manual page lays them out, each with what it gives: only a
// completed outgoing transfer names a file to count.
TEST_F(XferLogTest, Lines) {
  struct Case {
    std::string line;
    TransferVerdict verdict;
    std::string directory, file, name;
  } cases[] = {
      // Completed downloads.
      {kFront + "/srv/ftp/games/DOOM19S.ZIP b _ o a guest@example.net ftp 0 * c", TransferVerdict::kSentFile,
       "/srv/ftp/games/", "DOOM19S.ZIP", "DOOM19S.ZIP"},
      {kFront + "/home/sysop/files/readme.1st a _ o r sysop ftp 0 * c", TransferVerdict::kSentFile,
       "/home/sysop/files/", "readme.1st", "README.1ST"},
      {kFront + "/pub/util/pkz204g.exe b CT o g visitor ftp 1 visitor c", TransferVerdict::kSentFile, "/pub/util/",
       "pkz204g.exe", "PKZ204G.EXE"},
      {kFront + "C:\\FTP\\FILES\\UTIL\\PKZ204G.EXE b _ o r sysop ftp 0 * c", TransferVerdict::kSentFile,
       "C:\\FTP\\FILES\\UTIL\\", "PKZ204G.EXE", "PKZ204G.EXE"},
      {kFront + "DOOM19S.ZIP b _ o a guest ftp 0 * c", TransferVerdict::kSentFile, "", "DOOM19S.ZIP", "DOOM19S.ZIP"},
      {kFront + "/srv/ftp/games/DOOM19S.ZIP b _ o a guest ftp 0 * c   ", TransferVerdict::kSentFile, "/srv/ftp/games/",
       "DOOM19S.ZIP", "DOOM19S.ZIP"},
      // Blanks in a path, as servers that do not replace them write it; the
      // name drops them, as ProFTPD's '_' for them stays.
      {kFront + "/srv/ftp/My Games/Big File.zip b _ o a guest ftp 0 * c", TransferVerdict::kSentFile,
       "/srv/ftp/My Games/", "Big File.zip", "BIGFILE.ZIP"},
      {kFront + "/srv/ftp/My_Games/Big_File.zip b _ o a guest ftp 0 * c", TransferVerdict::kSentFile,
       "/srv/ftp/My_Games/", "Big_File.zip", "BIG_FILE.ZIP"},
      {kFront + " /srv/ftp/x.zip  b _ o a guest ftp 0 * c", TransferVerdict::kSentFile, " /srv/ftp/", "x.zip ",
       "X.ZIP"},
      // A path that holds what looks like the fields after it, and a guest's
      // ID string that holds blanks.
      {kFront + "/pub/a b _ o a x.zip b _ o a guest ftp 0 * c", TransferVerdict::kSentFile, "/pub/", "a b _ o a x.zip",
       "AB_OAX.ZIP"},
      {kFront + "/pub/games/DOOM19S.ZIP b _ o a Mozilla User@ ftp 0 * c", TransferVerdict::kSentFile, "/pub/games/",
       "DOOM19S.ZIP", "DOOM19S.ZIP"},
      {kFront + "/pub/my file.zip b _ o a some guest ftp 0 * c", TransferVerdict::kSentFile, "/pub/", "my file.zip",
       "MYFILE.ZIP"},
      // A one-word username that could itself start the four short fields.
      {kFront + "/pub/x.zip b _ o a b ftp 0 * c", TransferVerdict::kSentFile, "/pub/", "x.zip", "X.ZIP"},
      {kFront + "/pub/x.zip b _ o a a _ o a ftp 0 * c", TransferVerdict::kSentFile, "/pub/", "x.zip", "X.ZIP"},
      // Downloads that are not looked up.
      {kFront + "/pub/README b _ o a guest ftp 0 * c", TransferVerdict::kNoName, "/pub/", "README", "README"},
      {kFront + "/pub/art/LOGO.GIF b _ o a guest ftp 0 * c", TransferVerdict::kExcluded, "/pub/art/", "LOGO.GIF",
       "LOGO.GIF"},
      // Uploads, deletions and broken-off downloads keep their path, but
      // name nothing to count.
      {kFront + "/srv/ftp/incoming/NEWGAME.ZIP b _ i a guest ftp 0 * c", TransferVerdict::kNotSent,
       "/srv/ftp/incoming/", "NEWGAME.ZIP", ""},
      {kFront + "/srv/ftp/games/OLD.ZIP b _ d r sysop ftp 0 * c", TransferVerdict::kNotSent, "/srv/ftp/games/",
       "OLD.ZIP", ""},
      {kFront + "/srv/ftp/games/DOOM19S.ZIP b _ o a guest ftp 0 * i", TransferVerdict::kFailed, "/srv/ftp/games/",
       "DOOM19S.ZIP", ""},
      {kFront + "/srv/ftp/incoming/NEWGAME.ZIP b _ i a guest ftp 0 * i", TransferVerdict::kNotSent,
       "/srv/ftp/incoming/", "NEWGAME.ZIP", ""},
      // Not a line of the log.
      {"", TransferVerdict::kNotTransfer, "", "", ""},
      {"Wed Dec 16 21:05:04", TransferVerdict::kNotTransfer, "", "", ""},
      {kFront, TransferVerdict::kNotTransfer, "", "", ""},
      {"12/16/26 21:05 Node 1: Sent DOOM19S.ZIP", TransferVerdict::kNotTransfer, "", "", ""},
      // Without completion-status, as old servers wrote it.
      {kFront + "/pub/games/DOOM19S.ZIP b _ o a guest ftp 0 *", TransferVerdict::kNotTransfer, "", "", ""},
      {kFront + "/pub/games/DOOM19S.ZIP b _ o a guest ftp 0 * C", TransferVerdict::kNotTransfer, "", "", ""},
      {kFront + "/pub/games/DOOM19S.ZIP b _ o a guest ftp 0 * cc", TransferVerdict::kNotTransfer, "", "", ""},
      {kFront + "/pub/games/DOOM19S.ZIP x _ o a guest ftp 0 * c", TransferVerdict::kNotTransfer, "", "", ""},
      {kFront + "/pub/games/DOOM19S.ZIP b X o a guest ftp 0 * c", TransferVerdict::kNotTransfer, "", "", ""},
      {kFront + "/pub/games/DOOM19S.ZIP b _ O a guest ftp 0 * c", TransferVerdict::kNotTransfer, "", "", ""},
      {kFront + "/pub/games/DOOM19S.ZIP b _ o x guest ftp 0 * c", TransferVerdict::kNotTransfer, "", "", ""},
      {kFront + "/pub/games/DOOM19S.ZIP b  _ o a guest ftp 0 * c", TransferVerdict::kNotTransfer, "", "", ""},
      {kFront + "/pub/games/DOOM19S.ZIP b _ o a ftp 0 * c", TransferVerdict::kNotTransfer, "", "", ""},
      {kFront + "b _ o a guest ftp 0 * c", TransferVerdict::kNotTransfer, "", "", ""},
      {kFront + " b _ o a guest ftp 0 * c", TransferVerdict::kNotTransfer, "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Examine(c.line), c.verdict) << c.line;
    // Only a send's path is split.
    bool send = IsCompletedSend(c.verdict);
    EXPECT_EQ(std::string(entry_.path), c.directory + c.file) << c.line;
    EXPECT_EQ(std::string(entry_.directory), send ? c.directory : "") << c.line;
    EXPECT_EQ(std::string(entry_.file), send ? c.file : "") << c.line;
    EXPECT_EQ(std::string(entry_.name.View()), c.name) << c.line;
  }
}

TEST_F(XferLogTest, Stamps) {
  struct Case {
    std::string date;
    DayNumber day;
    DayTime time;
  } cases[] = {
      {"Wed Dec 16 21:05:04 2026", Date(16, 12, 2026), 75904},
      {"Sun Dec  6 01:02:03 2026", Date(6, 12, 2026), 3723},  // the day after a blank, as ctime writes it
      {"Sun Dec 06 01:02:03 2026", Date(6, 12, 2026), 3723},
      {"Sun dec 6 01:02:03 2026", Date(6, 12, 2026), 3723},
      {"Thu Jan  1 00:00:00 1970", Date(1, 1, 1970), 0},
      {"Sat Dec 31 23:59:59 2078", Date(31, 12, 2078), 86399},
      {"Tue Feb 29 12:00:00 2028", Date(29, 2, 2028), 43200},
      {"Xyz Feb 28 12:00:00 2027", Date(28, 2, 2027), 43200},  // the day of the week is not read
      // Dates the stamp cannot hold, or that are none.
      {"Sun Jan  1 00:00:00 2079", BadDate, 0},
      {"Mon Jan  1 00:00:00 1899", BadDate, 0},
      {"Mon Jan  1 00:00:00 0050", BadDate, 0},
      {"Mon Feb 29 12:00:00 2027", BadDate, 43200},
      {"Mon Feb 30 12:00:00 2028", BadDate, 43200},
      {"Mon Dez 16 21:05:04 2026", BadDate, 75904},
      {"Mon December 16 21:05:04 2026", BadDate, 75904},
      {"Mon Dec 016 21:05:04 2026", BadDate, 75904},
      {"Mon Dec 16 21:05:04 26", BadDate, 75904},
      {"Mon Dec 16 21:05:04 20266", BadDate, 75904},
      // Times that are none.
      {"Wed Dec 16 24:00:00 2026", Date(16, 12, 2026), BadTime},
      {"Wed Dec 16 21:05 2026", Date(16, 12, 2026), BadTime},
      {"Wed Dec 16 21:5:04 2026", Date(16, 12, 2026), BadTime},
      {"Wed Dec 16 21-05-04 2026", Date(16, 12, 2026), BadTime},
      {"Wed Dec 16 21:05:61 2026", Date(16, 12, 2026), BadTime},
      // Too few fields for a date.
      {"Wed Dec 16 21:05:04", BadDate, BadTime},
      {"", BadDate, BadTime},
  };
  for (const auto& c : cases) {
    RunStamp stamp = XferLogStamp(c.date);
    EXPECT_EQ(stamp.date, c.day) << c.date;
    EXPECT_EQ(stamp.time, c.time) << c.date;
    // What follows the date is not read for it.
    RunStamp in_line = XferLogStamp(c.date + " 12 host 100 /x.zip b _ o a guest ftp 0 * c");
    if (c.day != BadDate || c.time != BadTime) {
      EXPECT_EQ(in_line.date, c.day) << c.date;
      EXPECT_EQ(in_line.time, c.time) << c.date;
    }
  }
}

// The stamp compares with the last run's as the board's own log's stamps do,
// to the second: a transfer logged in the minute the last run ended is new
// when it came after it.
TEST_F(XferLogTest, StampsCompareWithTheLastRunAsTheBoardLogsDo) {
  RunState run;
  StampMemo memo;
  ParseLogStamp(run, memo, ShortText("12/16/26 21:05 Node 1: Sent DOOM19S.ZIP"));
  RunStamp board = run.LogStamp;
  RunStamp ftp = XferLogStamp("Wed Dec 16 21:05:00 2026 12 host 100 /x.zip b _ o a guest ftp 0 * c");
  EXPECT_EQ(ftp.date, board.date);
  EXPECT_EQ(ftp.time, board.time);

  run.LastRun = RunStamp{Date(16, 12, 2026), 21 * 3600 + 5 * 60 + 30};
  run.LogStamp = XferLogStamp("Wed Dec 16 21:05:29 2026 12 host 100 /x.zip b _ o a guest ftp 0 * c");
  EXPECT_FALSE(StampIsNewer(run));
  run.LogStamp = XferLogStamp("Wed Dec 16 21:05:31 2026 12 host 100 /x.zip b _ o a guest ftp 0 * c");
  EXPECT_TRUE(StampIsNewer(run));
}

// A line that does not read as a date is still judged by its other fields,
// as a board log's line with a bad stamp still is.
TEST_F(XferLogTest, AnUnreadableDateDoesNotHideASend) {
  std::string line = "Mi Dez 16 21:05:04 2026 12 host 100 /pub/A.ZIP b _ o a guest ftp 0 * c";
  EXPECT_EQ(Examine(line), TransferVerdict::kSentFile);
  EXPECT_EQ(XferLogStamp(line).date, BadDate);
  EXPECT_EQ(XferLogStamp(line).time, 75904);
}

// A line over 255 characters is handed over cut: what was read of it ends
// in the path, and its direction and completion-status are lost, even where
// the cut end looks like them.
TEST_F(XferLogTest, CutLinesNameNoFile) {
  std::string front = kFront + "/srv/";
  std::string tail = "/DOOM19S.ZIP b _ o a guest ftp 0 * c";
  std::string head = front + std::string(255 - front.size() - tail.size(), 'd') + tail;
  ASSERT_EQ(head.size(), 255u);
  std::string whole = head + " more/FILE.ZIP b _ i a guest ftp 0 * c";
  EXPECT_EQ(Examine(head, true), TransferVerdict::kCutShort);
  EXPECT_TRUE(entry_.path.empty());
  EXPECT_TRUE(entry_.name.Empty());
  EXPECT_EQ(Examine(whole), TransferVerdict::kNotSent);
  EXPECT_EQ(std::string(entry_.path).substr(entry_.path.size() - 9), "/FILE.ZIP");
  // The head alone, told it is whole, is the download the line is not.
  EXPECT_EQ(Examine(head), TransferVerdict::kSentFile);

  EXPECT_EQ(Examine(std::string(255, 'x'), true), TransferVerdict::kNotTransfer);
  EXPECT_EQ(Examine("Wed Dec 16 21:05:04 2026 12 dialup7.example.net", true), TransferVerdict::kNotTransfer);
}

TEST_F(XferLogTest, NothingOfALineStaysForTheNext) {
  ASSERT_EQ(Examine(kFront + "/pub/A.ZIP b _ o a guest ftp 0 * c"), TransferVerdict::kSentFile);
  EXPECT_EQ(Examine("garbage"), TransferVerdict::kNotTransfer);
  EXPECT_TRUE(entry_.path.empty());
  EXPECT_TRUE(entry_.directory.empty());
  EXPECT_TRUE(entry_.file.empty());
  EXPECT_TRUE(entry_.name.Empty());
}

}  // namespace
