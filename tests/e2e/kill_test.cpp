// Runs killed with SIGKILL (or stopped by SIGTERM or SIGINT) at random points
// while they raise counters all over a board, one to four times before a run
// is let finish: after each kill every list must be whole and the stamp 6
// bytes, and after the complete run every counter must be what one
// uninterrupted run gives, with nothing left behind: every download counted
// exactly once.
//
// Each kill comes before a file operation drawn from those of a whole run
// (zandrel_faulty signals itself there): what a run leaves on disk is what its
// file operations did, so these points are every state a kill can leave, and
// a seed repeats the same kills on any machine, loaded or not. The first kill
// on each board is a SIGKILL before one of a whole run's operations, so it
// lands in mid-run every time; the later ones may find the run, shorter by
// then, already done.
//
// ZANDREL_KILL_ROUNDS sets the number of kills that must land in mid-run (a few
// by default; scripts/soak.sh asks for a thousand), ZANDREL_KILL_SEED the random
// seed (printed, for a rerun).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/fake_env.h"
#include "support/model_board.h"
#include "support/temp_board.h"
#include "test_host.h"

#ifndef ZANDREL_FAULTY_BINARY
#define ZANDREL_FAULTY_BINARY "zandrel_faulty"
#endif

namespace {

int EnvNumber(const char* name, int fallback) {
  const char* value = getenv(name);
  return value && *value ? atoi(value) : fallback;
}

TEST(KillTest, ListsStayWholeWhenKilledAtRandomPoints) {
  const int rounds = EnvNumber("ZANDREL_KILL_ROUNDS", 8);
  const unsigned seed =
      static_cast<unsigned>(EnvNumber("ZANDREL_KILL_SEED", static_cast<int>(std::random_device()() >> 1)));
  std::printf("[ kills    ] %d kills in mid-run wanted, ZANDREL_KILL_SEED=%u\n", rounds, seed);
  std::mt19937 random(seed);
  const ModelBoardShape shape{5, 40, 300, seed};

  // The file operations of a complete run on a fresh board, where the kills
  // are placed.
  long operations = 0;
  {
    TempBoard board;
    ModelBoard model(board, shape);
    ASSERT_GT(model.RaiseCount(), 200);
    TestEnv env(board.dir());
    ASSERT_EQ(env.Run(), 0) << env.process.out << env.process.err;
    ASSERT_EQ(model.ReadLists(), model.Complete());
    operations = static_cast<long>(env.faults.trace().size());
  }

  int mid_run = 0, attempts = 0, boards = 0;
  while (mid_run < rounds) {
    ++boards;
    TempBoard board;
    ModelBoard model(board, shape);
    int kills = std::uniform_int_distribution<int>(1, 4)(random);
    for (int kill = 0; kill < kills && mid_run < rounds; ++kill) {
      ++attempts;
      long at = std::uniform_int_distribution<long>(1, operations)(random);
      // Mostly SIGKILL, which no program can act on; now and then the
      // SIGTERM of a shutdown or an operator's Ctrl-C, on which it stops at a
      // safe point (or, past the last one, ends as a complete run).
      const int signals[] = {SIGKILL, SIGKILL, SIGTERM, SIGINT};
      int signal_number = signals[std::uniform_int_distribution<int>(0, 3)(random)];
      if (kill == 0) signal_number = SIGKILL;
      std::string action = signal_number == SIGKILL ? "kill" : "signal=" + std::to_string(signal_number);
      SCOPED_TRACE("kill " + std::to_string(attempts) + " (" + action + " before operation " + std::to_string(at) +
                   " of " + std::to_string(operations) + ") of seed " + std::to_string(seed));
      RunResult killed =
          board.RunProgram({ZANDREL_FAULTY_BINARY}, {{"ZANDREL_FAULT", std::to_string(at) + ":" + action}});
      if (kill == 0) {
        ASSERT_EQ(killed.status, 128 + SIGKILL) << "the board's first kill did not land: " << killed.output;
      }
      ASSERT_TRUE(killed.status == 128 + signal_number || killed.status == 255 || killed.status == 0)
          << killed.status << " " << killed.output;
      ASSERT_TRUE(model.EachListWhole(model.ReadLists())) << "a list is not whole after the kill";
      ASSERT_EQ(board.Read("zdlast.run").size(), 6u);
      if (killed.status != 0) ++mid_run;
    }

    RunResult again = board.Run();
    ASSERT_EQ(again.status, 0) << again.output;
    ASSERT_EQ(model.ReadLists(), model.Complete()) << "after " << kills << " kills, a download counted other than once";
    EXPECT_NE(board.Read("zdlast.run"), model.OriginalStamp());
    EXPECT_EQ(model.Leftovers(), std::vector<std::string>());
  }
  std::printf(
      "[ kills    ] %d kills landed in mid-run (of %d, on %d boards); every list whole, every download "
      "counted once\n",
      mid_run, attempts, boards);
}

// The same sweep on a board with six logs: three nodes' activity logs, two
// protocol drivers' logs and an FTP server's transfer log, counted in one
// run. Each log gains sends between runs and one is rotated: the kills fall
// on the first run (which passes over what the protocol drivers' logs held
// before they were named) and on the runs after the logs grew, and every
// completed send must be counted once in every list.
TEST(KillTest, SeveralLogsGrowingAndRotatedCountEachSendOnce) {
  const int rounds = EnvNumber("ZANDREL_KILL_ROUNDS", 8);
  const unsigned seed =
      static_cast<unsigned>(EnvNumber("ZANDREL_KILL_SEED", static_cast<int>(std::random_device()() >> 1)));
  std::printf("[ kills    ] %d kills in mid-run wanted over several logs, ZANDREL_KILL_SEED=%u\n", rounds, seed);
  std::mt19937 random(seed);
  ModelBoardShape shape{4, 30, 240, seed};
  shape.several_logs = true;
  constexpr int kGrowths = 2;

  // The file operations of the complete runs on a fresh board: the first,
  // and each after the logs grew.
  std::vector<long> operations;
  {
    TempBoard board;
    ModelBoard model(board, shape);
    for (int growth = 0; growth <= kGrowths; ++growth) {
      if (growth > 0) model.GrowLogs(growth);
      TestEnv env(board.dir());
      ASSERT_EQ(env.Run(), 0) << env.process.out << env.process.err;
      ASSERT_EQ(model.ReadLists(), model.Complete()) << "growth " << growth;
      operations.push_back(static_cast<long>(env.faults.trace().size()));
    }
  }

  int mid_run = 0, attempts = 0, boards = 0;
  while (mid_run < rounds) {
    ++boards;
    TempBoard board;
    ModelBoard model(board, shape);
    for (int growth = 0; growth <= kGrowths; ++growth) {
      if (growth > 0) model.GrowLogs(growth);
      int kills = std::uniform_int_distribution<int>(1, 3)(random);
      for (int kill = 0; kill < kills; ++kill) {
        ++attempts;
        long at = std::uniform_int_distribution<long>(1, operations[growth])(random);
        const int signals[] = {SIGKILL, SIGKILL, SIGTERM, SIGINT};
        int signal_number = kill == 0 ? SIGKILL : signals[std::uniform_int_distribution<int>(0, 3)(random)];
        std::string action = signal_number == SIGKILL ? "kill" : "signal=" + std::to_string(signal_number);
        SCOPED_TRACE("kill " + std::to_string(attempts) + " (" + action + " before operation " + std::to_string(at) +
                     " of " + std::to_string(operations[growth]) + ", growth " + std::to_string(growth) + ") of seed " +
                     std::to_string(seed));
        RunResult killed =
            board.RunProgram({ZANDREL_FAULTY_BINARY}, {{"ZANDREL_FAULT", std::to_string(at) + ":" + action}});
        if (kill == 0) {
          ASSERT_EQ(killed.status, 128 + SIGKILL) << "the first kill did not land: " << killed.output;
        }
        ASSERT_TRUE(killed.status == 128 + signal_number || killed.status == 255 || killed.status == 0)
            << killed.status << " " << killed.output;
        ASSERT_TRUE(model.EachListWhole(model.ReadLists())) << "a list is not whole after the kill";
        if (killed.status != 0) ++mid_run;
      }
      RunResult again = board.Run();
      ASSERT_EQ(again.status, 0) << again.output;
      ASSERT_EQ(model.ReadLists(), model.Complete())
          << "growth " << growth << ", after " << kills << " kills: a send counted other than once";
      EXPECT_EQ(model.Leftovers(), std::vector<std::string>());
    }
  }
  std::printf(
      "[ kills    ] %d kills landed in mid-run over several logs (of %d, on %d boards); every send counted once\n",
      mid_run, attempts, boards);
}

}  // namespace
