#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

// A run that waits for another on the board's lock says so, naming the lock
// as the host writes paths. The other run here ends the moment it is said.
TEST_F(RunSequenceTest, WaitingForTheBoardsLockNamesIt) {
  std::unique_ptr<FileLock> other_run;
  ASSERT_TRUE(env_.host_files->LockBoard(ShortText(board_.Path("zandrel.lck")), nullptr, &other_run).ok());
  class EndsTheOtherRun : public FakeProcess {
   public:
    explicit EndsTheOtherRun(std::unique_ptr<FileLock>& lock) : lock_(lock) {}
    void WriteStderrLine(std::string_view text) override {
      FakeProcess::WriteStderrLine(text);
      lock_.reset();
    }

   private:
    std::unique_ptr<FileLock>& lock_;
  } process(other_run);
  process.program_path = env_.process.program_path;
  board_.WriteSettings(board_.Path("log.txt"), board_.Path("areas.lst"));
  board_.Write("areas.lst", board_.Path("AREA") + "\r\n");
  Env env{env_.faults, env_.clock, process, env_.terminal};
  EXPECT_EQ(RunZandrel(env), 0);
  std::string lock = std::filesystem::path(board_.Path("zandrel.lck")).make_preferred().string();
  EXPECT_EQ(process.err.substr(0, process.err.find('\n') + 1),
            "zandrel: another run is counting on this board; waiting for it to end (" + lock + ")\n");
  EXPECT_EQ(board_.Read("AREA/files.bbs"), "FOO.ZIP      [08] A nice file\r\n");
}

}  // namespace
