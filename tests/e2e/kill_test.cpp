// Runs killed with SIGKILL at random moments while they raise counters all
// over a board: every list must be whole (the model of the board after some
// number of raises), the stamp 6 bytes and unmoved, and a complete run must
// then succeed from there with nothing left behind.
//
// ZANDREL_KILL_ROUNDS sets the number of kills (a few by default; scripts/soak.sh
// runs a thousand), ZANDREL_KILL_SEED the random seed (printed, for a rerun).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/model_board.h"
#include "support/temp_board.h"

namespace {

int EnvNumber(const char* name, int fallback) {
  const char* value = getenv(name);
  return value && *value ? atoi(value) : fallback;
}

// Everything but the board's own files, the lists and their area folders.
std::vector<std::string> Strays(const TempBoard& board, const ModelBoard& model) {
  std::vector<std::string> strays;
  for (const auto& name : board.List()) {
    if (name != "ZANDREL.CFG" && name != "areas.lst" && name != "log.txt" && name != "zdlast.run" && name != "AREAS") {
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

TEST(KillTest, ListsStayWholeWhenKilledAtRandomMoments) {
  const int rounds = EnvNumber("ZANDREL_KILL_ROUNDS", 8);
  const unsigned seed =
      static_cast<unsigned>(EnvNumber("ZANDREL_KILL_SEED", static_cast<int>(std::random_device()() >> 1)));
  std::printf("[ kills    ] %d rounds, ZANDREL_KILL_SEED=%u\n", rounds, seed);
  std::mt19937 random(seed);
  const ModelBoardShape shape{5, 40, 300, seed};

  // How long a complete run takes here, so the kills spread over all of it.
  auto started = std::chrono::steady_clock::now();
  {
    TempBoard board;
    ModelBoard model(board, shape);
    ASSERT_GT(model.RaiseCount(), 200);
    RunResult run = board.Run();
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(model.ReadLists(), model.After(model.RaiseCount()));
  }
  const auto full_run =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

  int mid_run = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1) + " of seed " + std::to_string(seed));
    TempBoard board;
    ModelBoard model(board, shape);
    // Runs vary; most kills should still land before the end.
    auto delay = std::uniform_int_distribution<long>(0, full_run.count() * 9 / 10)(random);
    auto run = board.Start();
    usleep(static_cast<useconds_t>(delay));
    run->Signal(SIGKILL);
    RunResult killed = run->Wait();
    ASSERT_TRUE(killed.status == 128 + SIGKILL || killed.status == 0) << killed.status << " " << killed.output;

    int k = model.PrefixOf(model.ReadLists());
    ASSERT_GE(k, 0) << "a list is not whole after a kill " << delay << " us into the run";
    std::string stamp = board.Read("zdlast.run");
    ASSERT_EQ(stamp.size(), 6u);
    // The stamp moves only once every list is done; a kill may still land
    // after that, while the process ends.
    if (stamp != model.OriginalStamp()) {
      EXPECT_EQ(k, model.RaiseCount());
      // Count the same log again below, as after a kill.
      board.Write("zdlast.run", model.OriginalStamp());
    } else {
      EXPECT_NE(killed.status, 0);
      ++mid_run;
    }

    RunResult again = board.Run();
    ASSERT_EQ(again.status, 0) << again.output;
    ASSERT_EQ(model.ReadLists(), model.AfterRerun(k));
    EXPECT_NE(board.Read("zdlast.run"), model.OriginalStamp());
    EXPECT_EQ(Strays(board, model), std::vector<std::string>());
  }
  std::printf("[ kills    ] %d of %d kills landed before the stamp was stored; every list whole\n", mid_run, rounds);
}

}  // namespace
