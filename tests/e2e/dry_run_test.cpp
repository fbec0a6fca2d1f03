// --dry-run: a run that shows what it would raise, with the values it would
// write, and writes nothing. Each test takes every byte of the board before
// the dry run and after it (no file may be written, made or removed, the
// board's lock file included), then lets a run count: it must echo, and
// write, exactly what the dry run showed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run/run_sequence.h"
#include "settings/progress_record.h"
#include "support/fake_env.h"
#include "support/model_board.h"
#include "support/temp_board.h"
#include "test_host.h"

#ifndef ZANDREL_FAULTY_BINARY
#define ZANDREL_FAULTY_BINARY "zandrel_faulty"
#endif

namespace {

const std::string kBanner = "\n Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers\n\n";
const std::string kNothingWritten =
    "zandrel: dry run: nothing was written (no list, no zdlast.run, no zdlast.pos); the raised lines shown are what "
    "a run would write now\n";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void Remove(const TempBoard& board, const std::string& relative) { std::filesystem::remove(board.Path(relative)); }

// The host was asked for nothing but reads, looks and locks.
void ExpectOnlyReads(const FaultFileSystem& files) {
  for (const FileOperation& op : files.trace()) {
    EXPECT_TRUE(op.name != "create" && op.name != "write" && op.name != "sync" && op.name != "replace" &&
                op.name != "remove" && op.name != "syncdir")
        << op.name << " " << op.path;
  }
}

// Sends that raise a counter in place, one that gives a line its first
// counter and one that takes a counter past 99 (both lists copied), a line
// raised twice, a send no list names, and, before them, the batch of a run
// killed as it was about to write it. The board's lock file is gone since.
TEST(DryRunTest, ShowsWhatTheRunAfterItWrites) {
  TempBoard board;
  board.WriteSettings();
  board.Write("areas.lst", "ONE\r\nTWO\r\n");
  const std::string one = "FOO.ZIP      [07] A nice file\r\nBAR.ARJ      [02] Another\r\nNEW.ZIP      Brand new\r\n";
  const std::string two = "BAZ.LZH      [99] Popular\r\nQUX.ZIP      [10] Quiet\r\n";
  board.Write("ONE/files.bbs", one);
  board.Write("TWO/files.bbs", two);
  board.WriteStamp(1, 1, 2020, 0, 0);
  const std::string killed_log = "12/16/26 10:00 Sent BAR.ARJ\r\n";
  board.Write("log.txt", killed_log);
  RunResult killed = board.RunProgram({ZANDREL_FAULTY_BINARY}, {{"ZANDREL_FAULT", "write:files.bbs:1:kill"}});
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.output << killed.error;
  ASSERT_EQ(board.Read("ONE/files.bbs"), one);
  ProgressRecord record;
  ASSERT_TRUE(DecodeProgress(board.Read("zdlast.pos"), record));
  ASSERT_EQ(record.writes.size(), 1u);
  board.Write("log.txt", killed_log +
                             "12/16/26 10:05 Sent FOO.ZIP\r\n"
                             "12/16/26 10:06 Sent NEW.ZIP\r\n"
                             "12/16/26 10:07 Sent foo.zip\r\n"
                             "12/16/26 10:08 Sent BAZ.LZH\r\n"
                             "12/16/26 10:09 Sent QUX.ZIP\r\n"
                             "12/16/26 10:10 Sent NOSUCH.ZIP\r\n");
  Remove(board, "zandrel.lck");
  const auto before = board.Snapshot();

  RunResult dry = board.RunWithArguments({"--dry-run"});
  const std::string echoed =
      " FOO.ZIP      [08] A nice file\n"
      " NEW.ZIP      [01] Brand new\n"
      " FOO.ZIP      [09] A nice file\n"
      " BAZ.LZH      [100] Popular\n"
      " QUX.ZIP      [11] Quiet\n";
  EXPECT_EQ(dry.status, 0) << dry.error;
  EXPECT_EQ(dry.output, echoed + kBanner + " Dry run: 5 Files would be Updated, nothing was written\n");
  EXPECT_NE(dry.error.find("zandrel: dry run: the last run stopped while writing 1 raised line into 1 list; a run "
                           "finishes writing them before it counts, and the values shown build on them\n"),
            std::string::npos)
      << dry.error;
  EXPECT_NE(dry.error.find("zandrel:   NOSUCH.ZIP\n"), std::string::npos) << dry.error;
  EXPECT_TRUE(EndsWith(dry.error, kNothingWritten)) << dry.error;
  EXPECT_EQ(board.Snapshot(), before);

  RunResult real = board.Run();
  EXPECT_EQ(real.status, 0) << real.error;
  EXPECT_EQ(real.output, echoed + kBanner + " 5 Files Updated ....\n");
  EXPECT_EQ(real.error.find("dry run"), std::string::npos) << real.error;
  EXPECT_EQ(board.Read("ONE/files.bbs"),
            "FOO.ZIP      [09] A nice file\r\nBAR.ARJ      [03] Another\r\nNEW.ZIP      [01] Brand new\r\n");
  EXPECT_EQ(board.Read("TWO/files.bbs"), "BAZ.LZH      [100] Popular\r\nQUX.ZIP      [11] Quiet\r\n");
}

// On a board that never had a run, a dry run counts the whole log as the
// first run would, and makes none of the files a run makes.
TEST(DryRunTest, FirstRunMakesNoFile) {
  TempBoard board;
  board.WriteSettings();
  board.Write("areas.lst", "AREA\r\n");
  board.Write("AREA/files.bbs", "FOO.ZIP      [07] A nice file\r\nBAR.ARJ\r\n");
  board.Write("log.txt", "12/16/80 10:00 Sent FOO.ZIP\r\n12/16/26 10:01 Sent BAR.ARJ\r\n");
  const auto before = board.Snapshot();

  RunResult dry = board.RunWithArguments({"--dry-run"});
  const std::string echoed = " FOO.ZIP      [08] A nice file\n BAR.ARJ      [01] \n";
  EXPECT_EQ(dry.status, 0) << dry.error;
  EXPECT_EQ(dry.output, echoed + kBanner + " Dry run: 2 Files would be Updated, nothing was written\n");
  EXPECT_NE(dry.error.find("the lines logged after 01/01/80 00:00 are counted"), std::string::npos) << dry.error;
  EXPECT_TRUE(EndsWith(dry.error, kNothingWritten)) << dry.error;
  EXPECT_EQ(board.Snapshot(), before);
  EXPECT_EQ(board.List(), (std::vector<std::string>{"AREA", "ZANDREL.CFG", "areas.lst", "log.txt"}));

  RunResult real = board.Run();
  EXPECT_EQ(real.status, 0) << real.error;
  EXPECT_EQ(real.output, echoed + kBanner + " 2 Files Updated ....\n");
}

// Many sends over several lists, written in several batches: the later
// lookups read the lists as the dry run's earlier batches left them in
// memory, so every value it shows is the one a run writes.
TEST(DryRunTest, MatchesTheRunAfterItAcrossBatches) {
  TempBoard board;
  ModelBoard model(board, ModelBoardShape{5, 40, 300, 7});
  ASSERT_GT(model.RaiseCount(), 200);
  board.Write("zandrel.lck", "");
  const auto before = board.Snapshot();
  std::string echoed;
  for (const std::string& line : model.Echoes()) echoed += line + "\n";
  const std::string count = std::to_string(model.RaiseCount());

  TestEnv dry(board.dir());
  EXPECT_EQ(dry.Run(RunMode::kDryRun), 0) << dry.process.err;
  EXPECT_EQ(dry.process.out,
            echoed + kBanner + " Dry run: " + count + " Files would be Updated, nothing was written\n");
  EXPECT_EQ(board.Snapshot(), before);
  ExpectOnlyReads(dry.faults);
  // More locks than lists: some list was locked by more than one batch.
  int list_locks = 0;
  for (const FileOperation& op : dry.faults.trace()) list_locks += op.name == "lock" && EndsWith(op.path, "files.bbs");
  EXPECT_GT(list_locks, model.AreaCount());

  TestEnv real(board.dir());
  EXPECT_EQ(real.Run(), 0) << real.process.err;
  EXPECT_EQ(real.process.out, echoed + kBanner + " " + count + " Files Updated ....\n");
  EXPECT_EQ(model.ReadLists(), model.Complete());
}

// A dry run that fails, or is stopped, ends as the run would, and has still
// written nothing.
TEST(DryRunTest, EndsAsTheRunWouldWithoutWriting) {
  struct Case {
    const char* what;
    std::function<void(TempBoard&, TestEnv&)> make;
    int status;
    std::string report;
  } cases[] = {
      {"a read-only list", [](TempBoard& board, TestEnv&) { board.SetReadOnly("AREA/files.bbs"); }, 5,
       "Runtime error 005 at 0005:0010.\n"},
      {"a break", [](TempBoard&, TestEnv& env) { env.process.break_requested = true; }, 255, "^C\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.WriteSettings();
    board.Write("areas.lst", "AREA\r\n");
    board.Write("AREA/files.bbs", "FOO.ZIP      [07] A nice file\r\n");
    board.Write("log.txt", "12/16/26 10:01 Sent FOO.ZIP\r\n");
    board.WriteStamp(3, 15, 1993, 14, 30, 15);
    TestEnv env(board.dir());
    c.make(board, env);
    const auto before = board.Snapshot();
    EXPECT_EQ(env.Run(RunMode::kDryRun), c.status);
    EXPECT_EQ(env.process.out, c.report);
    EXPECT_TRUE(EndsWith(env.process.err, kNothingWritten)) << env.process.err;
    EXPECT_EQ(board.Snapshot(), before);
    ExpectOnlyReads(env.faults);
    board.SetWritable("AREA/files.bbs");
  }
}

}  // namespace
