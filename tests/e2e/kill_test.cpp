// Runs killed with SIGKILL (or stopped by SIGTERM or SIGINT) at random moments
// while they raise counters all over a board, one to four times before a run
// is let finish: after each kill
// every list must be whole and the stamp 6 bytes, and after the complete run
// every counter must be what one uninterrupted run gives, with nothing left
// behind: every download counted exactly once.
//
// ZANDREL_KILL_ROUNDS sets the number of kills that must land in mid-run (a few
// by default; scripts/soak.sh asks for a thousand), ZANDREL_KILL_SEED the random
// seed (printed, for a rerun).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/model_board.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

int EnvNumber(const char* name, int fallback) {
  const char* value = getenv(name);
  return value && *value ? atoi(value) : fallback;
}

// Everything but the board's own files, the lists and their area folders.
std::vector<std::string> Strays(const TempBoard& board, const ModelBoard& model) {
  std::vector<std::string> strays;
  for (const auto& name : board.List()) {
    if (name != "ZANDREL.CFG" && name != "areas.lst" && name != "log.txt" && name != "zdlast.run" &&
        name != "zdlast.pos" && name != "zandrel.lck" && name != "AREAS") {
      strays.push_back(name);
    }
  }
  for (int a = 0; a < model.AreaCount(); ++a) {
    for (const auto& name : board.List(ModelBoard::AreaDir(a))) {
      if (name != "files.bbs") strays.push_back(ModelBoard::AreaDir(a) + "/" + name);
    }
  }
  return strays;
}

long MicrosecondsSince(std::chrono::steady_clock::time_point started) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
}

long Median(std::vector<long> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

TEST(KillTest, ListsStayWholeWhenKilledAtRandomMoments) {
  const int rounds = EnvNumber("ZANDREL_KILL_ROUNDS", 8);
  const unsigned seed =
      static_cast<unsigned>(EnvNumber("ZANDREL_KILL_SEED", static_cast<int>(std::random_device()() >> 1)));
  std::printf("[ kills    ] %d kills in mid-run wanted, ZANDREL_KILL_SEED=%u\n", rounds, seed);
  std::mt19937 random(seed);
  const ModelBoardShape shape{5, 40, 300, seed};

  // How long complete runs take here (the first one, then every run after a
  // kill), so that the kills spread over a whole run.
  std::vector<long> complete_runs;
  {
    TempBoard board;
    ModelBoard model(board, shape);
    ASSERT_GT(model.RaiseCount(), 200);
    auto started = std::chrono::steady_clock::now();
    RunResult run = board.Run();
    complete_runs.push_back(MicrosecondsSince(started));
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(model.ReadLists(), model.Complete());
  }

  // A kill that lands after the stamp is stored finds a complete run; it is
  // checked all the same, but only kills in mid-run count toward `rounds`.
  int mid_run = 0, attempts = 0, boards = 0;
  while (mid_run < rounds && attempts < 3 * rounds) {
    ++boards;
    TempBoard board;
    ModelBoard model(board, shape);
    int kills = std::uniform_int_distribution<int>(1, 4)(random);
    for (int kill = 0; kill < kills && mid_run < rounds; ++kill) {
      ++attempts;
      SCOPED_TRACE("kill " + std::to_string(attempts) + " of seed " + std::to_string(seed));
      auto delay = std::uniform_int_distribution<long>(0, Median(complete_runs))(random);
      // Mostly SIGKILL, which no program can act on; now and then the
      // SIGTERM of a shutdown or an operator's Ctrl-C, on which it stops at a
      // safe point.
      const int signals[] = {SIGKILL, SIGKILL, SIGTERM, SIGINT};
      int signal_number = signals[std::uniform_int_distribution<int>(0, 3)(random)];
      auto run = board.Start();
      usleep(static_cast<useconds_t>(delay));
      run->Signal(signal_number);
      RunResult killed = run->Wait();
      // Before the run watches for breaks (its first steps), any signal
      // ends it as the host's default does.
      ASSERT_TRUE(killed.status == 128 + signal_number || killed.status == 255 || killed.status == 0)
          << killed.status << " " << killed.output;
      ASSERT_TRUE(model.EachListWhole(model.ReadLists())) << "a list is not whole after a kill " << delay << " us in";
      ASSERT_EQ(board.Read("zdlast.run").size(), 6u);
      if (killed.status != 0) ++mid_run;
    }

    auto started = std::chrono::steady_clock::now();
    RunResult again = board.Run();
    complete_runs.push_back(MicrosecondsSince(started));
    ASSERT_EQ(again.status, 0) << again.output;
    ASSERT_EQ(model.ReadLists(), model.Complete()) << "after " << kills << " kills, a download counted other than once";
    EXPECT_NE(board.Read("zdlast.run"), model.OriginalStamp());
    EXPECT_EQ(Strays(board, model), std::vector<std::string>());
  }
  std::printf(
      "[ kills    ] %d kills landed in mid-run (of %d, on %d boards); every list whole, every download "
      "counted once\n",
      mid_run, attempts, boards);
}

}  // namespace
