#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_env.h"
#include "support/temp_board.h"

namespace {

const std::string kBanner = "\n Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers\n\n";

// A board of one area whose list names FOO.ZIP, a log that sends it once
// after the last run, and a last run of 03/15/1993 14:30:15.
class RunSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.WriteSettings();
    board_.Write("areas.lst", "AREA\r\n");
    board_.Write("AREA/files.bbs", "FOO.ZIP      [07] A nice file\r\n");
    board_.Write("log.txt", "12/16/26 10:00 Node 1 logon\r\n12/16/26 10:01 Sent FOO.ZIP\r\n");
    board_.WriteStamp(3, 15, 1993, 14, 30, 15);
  }
  TempBoard board_;
  TestEnv env_{board_.dir()};
};

TEST_F(RunSequenceTest, CompleteRunStoresTheClocksReading) {
  env_.clock.now = ClockReading{2026, 12, 16, 23, 59, 59};
  EXPECT_EQ(env_.Run(), 0);
  EXPECT_EQ(env_.process.out, " FOO.ZIP      [08] A nice file\n" + kBanner + " 1 Files Updated ....\n");
  EXPECT_EQ(board_.Read("zdlast.run"), StampBytes(12, 16, 2026, 23, 59, 59));
}

TEST_F(RunSequenceTest, FailureIsReportedWithItsNumberAndPlace) {
  board_.SetReadOnly("AREA/files.bbs");
  EXPECT_EQ(env_.Run(), 5);
  EXPECT_EQ(env_.process.out, "Runtime error 005 at 0005:0010.\n");
  EXPECT_EQ(board_.Read("zdlast.run"), StampBytes(3, 15, 1993, 14, 30, 15));
}

TEST_F(RunSequenceTest, BreakEndsTheRunWithoutStoringTheStamp) {
  env_.process.break_requested = true;
  EXPECT_EQ(env_.Run(), 255);
  EXPECT_EQ(env_.process.out, "^C\n");
  EXPECT_EQ(board_.Read("zdlast.run"), StampBytes(3, 15, 1993, 14, 30, 15));
  EXPECT_EQ(board_.Read("AREA/files.bbs"), "FOO.ZIP      [07] A nice file\r\n");
}

// With no program path the settings and the stamp are looked up in the
// current directory, which is the board's here.
TEST_F(RunSequenceTest, WithoutAProgramPathTheCurrentDirectoryServes) {
  env_.process.program_path.clear();
  EXPECT_EQ(env_.Run(), 0);
  EXPECT_EQ(board_.Read("AREA/files.bbs"), "FOO.ZIP      [08] A nice file\r\n");
}

}  // namespace
