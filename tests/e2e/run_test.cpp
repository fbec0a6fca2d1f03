// The program run end to end on boards in temporary directories.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "settings/date_time.h"
#include "settings/last_run.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

// Everything a successful run with nothing to raise prints on standard output. Tests compare it
// whole, so one extra line or blank there fails them.
const std::string kReport =
    "\n Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers\n\n 0 Files Updated ....\n";

// Reads six bytes without checking the length, so the caller must check it first, as
// ExpectStampedNow does. Going through uint8_t keeps bytes above 0x7F from turning negative where
// char is signed.
RunStamp StampOf(const std::string& bytes) {
  uint8_t record[6];
  for (int i = 0; i < 6; ++i) record[i] = static_cast<uint8_t>(bytes[i]);
  return DecodeRunStamp(record);
}

// The stamp holds the moment the run ended: between `before` and now.
void ExpectStampedNow(const TempBoard& board, DayNumber before_date) {
  std::string bytes = board.Read("zdlast.run");
  // Must stay ahead of StampOf, which would index past the end of a shorter file. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(bytes.size(), 6u);
  RunStamp stamp = StampOf(bytes);
  // A range rather than one day, because midnight may pass during the run: the caller takes
  // `before_date` before starting it, and today is read again here.
  EXPECT_GE(stamp.date, before_date);
  EXPECT_LE(stamp.date, TodayDate(NewHostClock()->Now()));
  EXPECT_GE(stamp.time, 0);
  // Seconds of the day run from 0 to 86399. Only the range is checked, not how close the time is
  // to now.
  EXPECT_LT(stamp.time, 86400);
}

TEST(RunTest, FirstRunCreatesStampAndReports) {
  TempBoard board;
  board.WriteSettings();
  board.Write("log.txt", "12/16/26 10:00 Node 1 logon\r\n12/16/26 10:01 Sent FOO.ZIP\r\n");
  board.Write("areas.lst", "");  // no areas: the sent file is looked up and found nowhere
  DayNumber today = TodayDate(NewHostClock()->Now());
  RunResult r = board.Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kReport);
  ExpectStampedNow(board, today);
  // The list is exact: the three files written above, and the lock, position and stamp files the
  // run adds. A leftover temporary file would fail here.
  EXPECT_EQ(board.List(), (std::vector<std::string>{"ZANDREL.CFG", "areas.lst", "log.txt", "zandrel.lck", "zdlast.pos",
                                                    "zdlast.run"}));
}

TEST(RunTest, EmptyLogStillStores) {
  TempBoard board;
  board.WriteSettings();
  board.Write("log.txt", "");
  // An old stamp, so that a run which ended well without storing a new one fails the date check
  // below.
  board.WriteStamp(1, 1, 2020, 0, 0);
  DayNumber today = TodayDate(NewHostClock()->Now());
  RunResult r = board.Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kReport);
  ExpectStampedNow(board, today);
}

TEST(RunTest, LogFromStandardInputWhenLogfileIsEmpty) {
  TempBoard board;
  // LOGFILE without a value sends the run to standard input, which is the second argument of Run.
  board.Write("ZANDREL.CFG", "LOGFILE\r\nFLSEARCH areas.lst\r\nCOUNTER [00]\r\nSENDID Sent\r\n");
  RunResult r = board.Run({}, "12/16/26 10:00 hello\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kReport);
}

TEST(RunTest, MissingSettingsFile) {
  TempBoard board;
  board.Write("log.txt", "x\r\n");
  RunResult r = board.Run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output, "Runtime error 002 at 0001:0001.\n");
  // The settings are needed before any stamp is made, so this failure leaves none behind, unlike a
  // missing log in the next test.
  EXPECT_FALSE(board.Exists("zdlast.run"));
}

TEST(RunTest, MissingLogLeavesFirstRunStamp) {
  TempBoard board;
  board.WriteSettings("nothere.log");
  RunResult r = board.Run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output, "Runtime error 002 at 0003:0001.\n");
  // The length is given because the bytes hold zeros, at the first of which a plain literal would
  // end.
  EXPECT_EQ(board.Read("zdlast.run"), std::string("\x23\x72\0\0\0\0", 6));
}

TEST(RunTest, MissingLogKeepsPreviousStamp) {
  TempBoard board;
  // The backslash separates directories on any host, so it is the directory `logs` that is not
  // found: error 3, where a missing file alone gives 2.
  board.WriteSettings("logs\\nothere.log");
  board.WriteStamp(3, 15, 1993, 14, 30, 15);
  RunResult r = board.Run();
  EXPECT_EQ(r.status, 3);  // the directory on the way is missing
  EXPECT_EQ(r.output, "Runtime error 003 at 0003:0001.\n");
  EXPECT_EQ(board.Read("zdlast.run"), std::string("\xF9\x84\xF7\xCB\0\0", 6));
}

TEST(RunTest, StampFileFaults) {
  struct Case {
    std::string name;
    std::string stamp;
    bool read_only;
    int status;
  } cases[] = {
      {"read-only", StampBytes(3, 15, 1993, 14, 30, 15), true, 5},
      {"empty", "", false, 100},
      {"short", "\x23\x72\0", false, 100},
  };
  for (const auto& c : cases) {
    TempBoard board;
    board.WriteSettings();
    board.Write("log.txt", "12/16/26 10:00 x\r\n");
    board.Write("zdlast.run", c.stamp);
    // This stamp's content is well formed, so the error 5 comes from the file's permissions alone.
    if (c.read_only) board.SetReadOnly("zdlast.run");
    RunResult r = board.Run();
    EXPECT_EQ(r.status, c.status) << c.name;
    char want[64];
    // The exit status is also the number in the message, padded to three digits: 5 gives "005",
    // 100 stays "100".
    snprintf(want, sizeof want, "Runtime error %03d at 0002:0002.\n", c.status);
    EXPECT_EQ(r.output, want) << c.name;
    // A stamp the run could not use is left as it was, not replaced by a fresh one.
    EXPECT_EQ(board.Read("zdlast.run"), c.stamp) << c.name;
  }
}

TEST(RunTest, LongerStampFileIsCutToOneRecord) {
  TempBoard board;
  board.WriteSettings();
  board.Write("log.txt", "");
  // Six bytes of record and eight of "trailing" make 14, of which the run must leave six.
  board.Write("zdlast.run", StampBytes(1, 1, 2020, 0, 0) + "trailing");
  EXPECT_EQ(board.Run().status, 0);
  EXPECT_EQ(board.Read("zdlast.run").size(), 6u);
}

TEST(RunTest, DriveMappedAndCaseBlindPaths) {
  TempBoard board;
  // The drive letter is looked up in ZANDREL_DRIVE_L, and the rest is matched whatever its case:
  // `Logs\ACTIVITY.LOG` finds `LOGS/activity.log`.
  board.Write("ZANDREL.CFG", "LOGFILE L:\\Logs\\ACTIVITY.LOG\r\nFLSEARCH L:\\areas.lst\r\nSENDID Sent\r\n");
  board.Write("drive/LOGS/activity.log", "12/16/26 10:00 x\r\n");
  RunResult r = board.Run({{"ZANDREL_DRIVE_L", board.Path("drive")}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kReport);

  // The log is still in place, so the mapping alone turns status 0 into 3, the same error as a
  // missing directory.
  RunResult unmapped = board.Run({{"ZANDREL_DRIVE_L", ""}});
  EXPECT_EQ(unmapped.status, 3);
  EXPECT_EQ(unmapped.output, "Runtime error 003 at 0003:0001.\n");
}

TEST(RunTest, SettingsFoundCaseBlind) {
  TempBoard board;
  board.Write("zandrel.cfg", "LOGFILE log.txt\r\nFLSEARCH areas.lst\r\nSENDID Sent\r\n");
  board.Write("log.txt", "");
  EXPECT_EQ(board.Run().status, 0);
}

}  // namespace

namespace {

TEST(BreakTest, SignalsEndTheRunWithoutSavingTheStamp) {
  if (kWindowsHost)
    GTEST_SKIP() << "POSIX signals; Windows' Ctrl-Break is WindowsRunTest.CtrlBreakEndsTheRunWithoutSavingTheStamp";
  for (int signal_number : {SIGINT, SIGTERM}) {
    TempBoard board;
    // With the log on standard input, which the test holds open, the run is still waiting for
    // lines when the signal comes.
    board.Write("ZANDREL.CFG", "LOGFILE\r\nFLSEARCH areas.lst\r\nSENDID Sent\r\n");
    board.WriteStamp(3, 15, 1993, 14, 30, 15);
    auto run = board.Start();
    run->Feed("12/16/26 10:00 first line\r\n");
    // Without this wait the signal could arrive before the program has read the line, and the test
    // would not show a break in mid-log.
    run->WaitUntilInputRead();
    run->Signal(signal_number);
    RunResult r = run->Wait();
    // The program ends itself with status 255 after printing ^C, so the signal is handled and does
    // not simply kill it.
    EXPECT_EQ(r.status, 255) << signal_number;
    EXPECT_EQ(r.output, "^C\n") << signal_number;
    EXPECT_EQ(board.Read("zdlast.run"), StampBytes(3, 15, 1993, 14, 30, 15)) << signal_number;
  }
}

}  // namespace
