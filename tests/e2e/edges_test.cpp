// Sends that used to be lost at the edges of a run, each with exit status 0:
// settings that cannot count, a Ctrl-Z typed into the log, a stamp from the
// future. Each case is the board as it was found, then what the run does now,
// and that every send is counted once in the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "run/progress.h"
#include "support/fake_env.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

// A board whose log sends FOO.ZIP `sends` times after the stamp.
void WriteSendingBoard(const TempBoard& board, int sends) {
  board.Write("areas.lst", "AREA\r\n");
  board.Write("AREA/files.bbs", "FOO.ZIP      [00] A nice file\r\n");
  std::string log;
  for (int i = 0; i < sends; ++i) log += "12/16/26 10:" + std::to_string(10 + i) + " Sent FOO.ZIP\r\n";
  board.Write("log.txt", log);
  board.WriteStamp(12, 1, 2026, 0, 0);
}

std::string Counter(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "[%02d]", value);
  return text;
}

// Settings that cannot count are refused before the log is read, with status
// 78 and the reason: the stamp and the record stay as they were, so the run
// after the settings are mended counts every send. A tab between a key and its
// value separates them, as a blank does.
TEST(EdgesTest, SettingsThatCannotCountAreRefusedBeforeTheLogIsRead) {
  const std::string kGood = "LOGFILE log.txt\r\nFLSEARCH areas.lst\r\nCOUNTER [00]\r\nSENDID Sent\r\n";
  struct Case {
    const char* what;
    std::string settings;
    int status;
    std::vector<std::string> said;  // lines standard error holds
  } cases[] = {
      {"tabs between keys and values",
       "LOGFILE\tlog.txt\r\nFLSEARCH\tareas.lst\r\nCOUNTER\t[00]\r\nSENDID\t Sent\r\n",
       0,
       {}},
      {"misspelled keys",
       "LOGFLE log.txt\r\nFLSERCH areas.lst\r\nCOUNTER [00]\r\nSENDIT Sent\r\n",
       78,
       {"zandrel: ZANDREL.CFG line 1: LOGFLE is no key, so the line is passed over; the nearest key is LOGFILE",
        "zandrel: ZANDREL.CFG line 2: FLSERCH is no key, so the line is passed over; the nearest key is FLSEARCH",
        "zandrel: ZANDREL.CFG line 4: SENDIT is no key, so the line is passed over; the nearest key is SENDID"}},
      {"no SENDID", "LOGFILE log.txt\r\nFLSEARCH areas.lst\r\nCOUNTER [00]\r\n", 78, {}},
      {"an empty FLSEARCH", "LOGFILE log.txt\r\nFLSEARCH\r\nCOUNTER [00]\r\nSENDID Sent\r\n", 78, {}},
      {"a key joined to its value",
       "LOGFILE log.txt\r\nFLSEARCH=areas.lst\r\nCOUNTER [00]\r\nSENDID Sent\r\n",
       78,
       {"zandrel: ZANDREL.CFG line 2: FLSEARCH=areas.lst: '=' joins FLSEARCH to its value, so the line sets nothing "
        "(a key and its value are separated by blanks or tabs)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    WriteSendingBoard(board, 20);
    board.Write("ZANDREL.CFG", c.settings);
    RunResult run = board.Run();
    EXPECT_EQ(run.status, c.status) << run.error;
    for (const std::string& line : c.said) EXPECT_NE(run.error.find(line + "\n"), std::string::npos) << run.error;
    if (c.status == 0) {
      EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [20] A nice file\r\n");
      continue;
    }
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.error.find("cannot count: "), std::string::npos) << run.error;
    EXPECT_NE(run.error.find("the log, the stamp and the record are as they were"), std::string::npos);
    EXPECT_EQ(board.Read("zdlast.run"), StampBytes(12, 1, 2026, 0, 0));
    EXPECT_FALSE(board.Exists("zdlast.pos"));
    EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [00] A nice file\r\n");
    // Mended, the next run counts all of them.
    board.Write("ZANDREL.CFG", kGood);
    RunResult mended = board.Run();
    EXPECT_EQ(mended.status, 0) << mended.error;
    EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [20] A nice file\r\n");
  }
}

// A Ctrl-Z in the log is an ordinary byte of its line, so the sends after it
// are counted, by this run and by later ones. Only as the log's last byte
// does it end the log: a board that appends after it, or over it, has its
// new sends counted too.
TEST(EdgesTest, ACtrlZInTheLogEndsNothing) {
  struct Case {
    const char* what;
    std::string first;  // the log the first run reads
    std::string then;   // the log the second run reads
    int first_counted, counted;
  } cases[] = {
      {"typed by a caller", "12/16/26 10:00 Chat: hello\x1A there\r\n12/16/26 10:01 Sent FOO.ZIP\r\n",
       "12/16/26 10:00 Chat: hello\x1A there\r\n12/16/26 10:01 Sent FOO.ZIP\r\n12/16/26 10:02 Sent FOO.ZIP\r\n", 1, 2},
      {"in the sent line itself", "12/16/26 10:01 Sent FOO.ZIP \x1A\r\n",
       "12/16/26 10:01 Sent FOO.ZIP \x1A\r\n12/16/26 10:02 Sent FOO.ZIP\r\n", 1, 2},
      {"the last byte, then appended after", "12/16/26 10:01 Sent FOO.ZIP\r\n\x1A",
       "12/16/26 10:01 Sent FOO.ZIP\r\n\x1A"
       "12/16/26 10:02 Sent FOO.ZIP\r\n",
       1, 2},
      {"the last byte, then written over", "12/16/26 10:01 Sent FOO.ZIP\r\n\x1A",
       "12/16/26 10:01 Sent FOO.ZIP\r\n12/16/26 10:02 Sent FOO.ZIP\r\n\x1A", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.WriteSettings();
    WriteSendingBoard(board, 0);
    board.Write("log.txt", c.first);
    RunResult first = board.Run();
    EXPECT_EQ(first.status, 0) << first.error;
    EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      " + Counter(c.first_counted) + " A nice file\r\n");
    board.Write("log.txt", c.then);
    RunResult then = board.Run();
    EXPECT_EQ(then.status, 0) << then.error;
    EXPECT_EQ(then.error, "");
    EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      " + Counter(c.counted) + " A nice file\r\n");
  }
}

// A stamp after the host's clock by more than a day, with no record to go
// on from, skips every line logged before it: that is said now (it was not),
// and the lines are still judged by the stamp.
TEST(EdgesTest, AStampFromTheFutureIsSaid) {
  struct Case {
    const char* what;
    std::string stamp;
    bool said;
    int counted;
  } cases[] = {
      {"06/01/27", StampBytes(6, 1, 2027, 0, 0), true, 0},
      {"six 0xFF bytes", std::string(6, '\xFF'), true, 0},
      {"half a day ahead", StampBytes(12, 16, 2026, 22, 0), false, 0},
      {"in the past", StampBytes(12, 1, 2026, 0, 0), false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.WriteSettings();
    WriteSendingBoard(board, 2);
    board.Write("zdlast.run", c.stamp);
    TestEnv env(board.dir());
    EXPECT_EQ(env.Run(), 0) << env.process.err;
    bool said = env.process.err.find("more than a day after this host's clock (12/16/26 10:30)") != std::string::npos;
    EXPECT_EQ(said, c.said) << env.process.err;
    EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      " + Counter(c.counted) + " A nice file\r\n");
  }
}

// A run in this process at `now`; standard error in `err`.
int InProcess(const TempBoard& board, const ClockReading& now, std::string* err = nullptr,
              const std::function<void(TestEnv&)>& prepare = nullptr) {
  TestEnv env(board.dir());
  env.clock.now = now;
  if (prepare) prepare(env);
  int status = env.Run();
  if (err) *err = env.process.err;
  return status;
}

void AppendTo(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::app | std::ios::binary) << bytes;
}

const std::string kFourFiles =
    "FOO.ZIP      [00] Sent before the last run\r\nBAR.ZIP      [00] Sent after it, before the rotation\r\n"
    "BAZ.ZIP      [00] Sent after the rotation\r\nQUX.ZIP      [00] Sent in the last run's minute\r\n";

std::string FourFilesAfter(int foo, int bar, int baz, int qux) {
  return "FOO.ZIP      " + Counter(foo) + " Sent before the last run\r\nBAR.ZIP      " + Counter(bar) +
         " Sent after it, before the rotation\r\nBAZ.ZIP      " + Counter(baz) +
         " Sent after the rotation\r\nQUX.ZIP      " + Counter(qux) + " Sent in the last run's minute\r\n";
}

// The log is rotated between two runs, after it gained a send: the file the
// rotation made of it is found beside it by its bytes, finished from where
// the last run stopped, and the new log counted from its start, every send
// once (a send logged between the last run and the rotation was lost, each
// time with status 0). Where no file holds what the last run read, standard
// error says the sends logged before the rotation could not be counted, and
// the stamp decides in the new log.
TEST(EdgesTest, ARotatedLogIsFinishedThenTheNewOneIsCounted) {
  namespace fs = std::filesystem;
  const std::string kNewLog = "12/16/26 10:30 Sent QUX.ZIP\r\n12/16/26 11:00 Sent BAZ.ZIP\r\n";
  struct Case {
    const char* what;
    std::function<void(const TempBoard&)> rotate;  // leaves log.txt empty or new
    std::string finished;                          // the file finished, or empty when none holds the place
    std::string lost_at;                           // when none does: "rotation" or "cut"
  } cases[] = {
      {"renamed to log.txt.1 and made anew (create)",
       [](const TempBoard& b) { fs::rename(b.Path("log.txt"), b.Path("log.txt.1")); }, "log.txt.1", ""},
      {"renamed with its date", [](const TempBoard& b) { fs::rename(b.Path("log.txt"), b.Path("log.txt-20261216")); },
       "log.txt-20261216", ""},
      {"renamed to log.txt.0 beside an older log.txt.1",
       [](const TempBoard& b) {
         b.Write("log.txt.1", "12/15/26 09:00 Sent FOO.ZIP\r\n");
         fs::rename(b.Path("log.txt"), b.Path("log.txt.0"));
       },
       "log.txt.0", ""},
      {"copied and truncated (copytruncate)",
       [](const TempBoard& b) {
         fs::copy_file(b.Path("log.txt"), b.Path("log.txt.1"));
         fs::resize_file(b.Path("log.txt"), 0);
       },
       "log.txt.1", ""},
      {"copied and truncated, then grown past the place",
       [](const TempBoard& b) {
         fs::copy_file(b.Path("log.txt"), b.Path("log.txt.1"));
         fs::resize_file(b.Path("log.txt"), 0);
         std::string chatter;
         for (int i = 0; i < 20; ++i) chatter += "12/16/26 10:50 Node 2 chatter line " + std::to_string(i) + "\r\n";
         b.Write("log.txt", chatter);
       },
       "log.txt.1", ""},
      {"emptied in place, with no copy", [](const TempBoard& b) { fs::resize_file(b.Path("log.txt"), 0); }, "", "cut"},
      {"rotated and compressed",
       [](const TempBoard& b) {
         fs::rename(b.Path("log.txt"), b.Path("log.txt.1.gz"));
         b.Write("log.txt", "");
       },
       "", "rotation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.WriteSettings();
    board.Write("areas.lst", "AREA\r\n");
    board.Write("AREA/files.bbs", kFourFiles);
    board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n12/16/26 10:01 Sent FOO.ZIP\r\n");
    board.WriteStamp(12, 1, 2026, 0, 0);
    ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 10, 30, 40}), 0);
    AppendTo(board.Path("log.txt"), "12/16/26 10:40 Sent BAR.ZIP\r\n");
    c.rotate(board);
    AppendTo(board.Path("log.txt"), kNewLog);
    std::string err;
    ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 11, 30, 0}, &err), 0) << err;
    if (!c.finished.empty()) {
      EXPECT_EQ(err, "zandrel: the log was rotated since the last run: " + c.finished +
                         " was finished from where the last run stopped, then log.txt was counted from its start\n");
      EXPECT_EQ(board.Read("AREA/files.bbs"), FourFilesAfter(2, 1, 1, 1));
    } else {
      EXPECT_NE(err.find("so the sends logged between the last run and the " + c.lost_at + " could not be counted"),
                std::string::npos)
          << err;
      // The stamp decides in the new log: a line of the last run's minute
      // passes for counted.
      EXPECT_EQ(board.Read("AREA/files.bbs"), FourFilesAfter(2, 0, 1, 0));
    }
    // From there on the new log's place is kept: nothing is counted again.
    std::string after;
    ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 11, 45, 0}, &after), 0);
    EXPECT_EQ(after, "");
    EXPECT_EQ(board.Read("AREA/files.bbs"),
              FourFilesAfter(2, c.finished.empty() ? 0 : 1, 1, c.finished.empty() ? 0 : 1));
  }
}

// The same log on another device number, as after a reboot that renumbers a
// disk or an NFS mount made again: it is still the log, so the run goes on
// from its place (the record was thrown away, and a send logged in the last
// run's minute lost). The host's report of the device is changed under the
// run, as a loop device cannot be mounted here.
TEST(EdgesTest, TheLogOnAnotherDeviceNumberIsStillTheLog) {
  TempBoard board;
  board.WriteSettings();
  board.Write("areas.lst", "AREA\r\n");
  board.Write("AREA/files.bbs", kFourFiles);
  board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n");
  board.WriteStamp(12, 1, 2026, 0, 0);
  ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 10, 30, 40}), 0);
  AppendTo(board.Path("log.txt"), "12/16/26 10:30 Sent QUX.ZIP\r\n");
  std::string err;
  ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 11, 0, 0}, &err,
                      [](TestEnv& env) {
                        env.faults.identity_seen = [](std::string_view path, FileIdentity& identity) {
                          if (path.find("log.txt") != std::string_view::npos) identity.device += 1;
                        };
                      }),
            0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(board.Read("AREA/files.bbs"), FourFilesAfter(1, 0, 0, 1));
}

// An area that is away (its directory missing, its drive not mapped, its
// directory refused) when a send is looked up: the send is kept, with its
// name and place in the log, and counted by the first run that finds the
// area back, once, in the list the area holds (the sends were lost, some
// raised in a later area's duplicate entry instead). An area whose directory
// is there without a files.bbs is not away.
TEST(EdgesTest, SendsForAnAreaThatIsAwayAreKeptAndCountedOnceItIsBack) {
  namespace fs = std::filesystem;
  enum class Away { kRenamed, kUnmappedDrive, kRefused, kNoList };
  struct Case {
    const char* what;
    Away away;
    std::string said;  // what the summary says of the area
  } cases[] = {
      {"its directory renamed away", Away::kRenamed,
       "zandrel: area GAMES@ was passed over: the directory does not exist"},
      {"its drive not mapped", Away::kUnmappedDrive,
       "zandrel: area D:\\GAMES\\ was passed over: its drive D: is not mapped here: set ZANDREL_DRIVE_D to the host "
       "directory that holds it (cron passes only the variables its line sets)"},
      {"its directory refused", Away::kRefused,
       "zandrel: area GAMES@ was passed over: its directory may not be looked into"},
      {"its directory there without a list", Away::kNoList,
       "zandrel: area GAMES@ was passed over: it holds no files.bbs"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    // Windows' drive letters are its own.
    if (kWindowsHost && c.away == Away::kUnmappedDrive) continue;
    if (size_t at = c.said.find('@'); at != std::string::npos) c.said.replace(at, 1, kWindowsHost ? "\\" : "/");
    TempBoard board;
    board.WriteSettings();
    board.Write("areas.lst", std::string(c.away == Away::kUnmappedDrive ? "D:\\GAMES" : "GAMES") + "\r\nUTILS\r\n");
    const std::string games = "GAME.ZIP     [03] A game\r\n";
    const std::string utils = "UTIL.ZIP     [00] A tool\r\nGAME.ZIP     [00] The same game, again\r\n";
    board.Write("GAMES/files.bbs", games);
    board.Write("UTILS/files.bbs", utils);
    std::string log;
    for (int i = 0; i < 20; ++i) log += "12/16/26 10:" + std::to_string(10 + i) + " Sent GAME.ZIP\r\n";
    board.Write("log.txt", log + "12/16/26 10:40 Sent UTIL.ZIP\r\n");
    board.WriteStamp(12, 1, 2026, 0, 0);
    DriveMap drives;
    if (c.away == Away::kRenamed) fs::rename(board.Path("GAMES"), board.Path("GAMES.away"));
    if (c.away == Away::kNoList) fs::remove(board.Path("GAMES/files.bbs"));

    std::string err;
    ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 11, 0, 0}, &err,
                        [&](TestEnv& env) {
                          // As root, a directory's mode refuses nothing: the
                          // refusal is the file system's answer instead.
                          if (c.away != Away::kRefused) return;
                          for (long n = 1; n <= 100; ++n) {
                            env.faults.FailAt("lstat", "GAMES", n, 5);
                            env.faults.FailAt("stat", "GAMES", n, 5);
                            env.faults.FailAt("identify", "GAMES", n, 5);
                          }
                        }),
              0);
    EXPECT_NE(err.find(c.said + "\n"), std::string::npos) << err;
    if (c.away == Away::kNoList) {
      // Not away: the file is counted where the lists name it.
      EXPECT_EQ(board.Read("UTILS/files.bbs"),
                "UTIL.ZIP     [01] A tool\r\nGAME.ZIP     [20] The same game, again\r\n");
      continue;
    }
    EXPECT_NE(err.find("zandrel:   GAME.ZIP (sent 20 times)\n"), std::string::npos) << err;
    // UTIL.ZIP waits too: GAMES, which comes first, might list it.
    EXPECT_EQ(board.Read("UTILS/files.bbs"), utils);

    // The area is back: the kept sends are counted first, once, where the
    // area lists them.
    if (c.away == Away::kRenamed) fs::rename(board.Path("GAMES.away"), board.Path("GAMES"));
    drives.root['D' - 'A'] = board.dir();
    for (int run = 0; run < 2; ++run) {
      TestEnv env(board.dir(), drives);
      env.clock.now = ClockReading{2026, 12, 17, 11, 0, 0};
      EXPECT_EQ(env.Run(), 0) << env.process.err;
      if (run == 0) {
        EXPECT_NE(
            env.process.err.find("zandrel: 21 sends kept by earlier runs while an area was away were counted now"),
            std::string::npos)
            << env.process.err;
      } else {
        EXPECT_EQ(env.process.err, "");
      }
    }
    EXPECT_EQ(board.Read("GAMES/files.bbs"), "GAME.ZIP     [23] A game\r\n");
    EXPECT_EQ(board.Read("UTILS/files.bbs"), "UTIL.ZIP     [01] A tool\r\nGAME.ZIP     [00] The same game, again\r\n");
  }
}

// Kept sends are given up, with a note naming them, once kept for more than
// 30 days, and past 10,000, the oldest first.
TEST(EdgesTest, KeptSendsAreBounded) {
  namespace fs = std::filesystem;
  TempBoard board;
  board.WriteSettings();
  board.Write("areas.lst", "GAMES\r\n");
  board.Write("log.txt", "12/16/26 10:10 Sent GAME.ZIP\r\n");
  board.WriteStamp(12, 1, 2026, 0, 0);
  ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 11, 0, 0}), 0);
  std::string err;
  ASSERT_EQ(InProcess(board, ClockReading{2027, 1, 16, 11, 0, 0}, &err), 0);
  EXPECT_NE(err.find("zandrel: 1 send kept for an area that was away was given up, kept more than 30 days or past the "
                     "10000 kept at most:\nzandrel:   GAME.ZIP\n"),
            std::string::npos)
      << err;
  board.Write("GAMES/files.bbs", "GAME.ZIP     [03] A game\r\n");
  ASSERT_EQ(InProcess(board, ClockReading{2027, 1, 16, 12, 0, 0}), 0);
  EXPECT_EQ(board.Read("GAMES/files.bbs"), "GAME.ZIP     [03] A game\r\n");

  TestEnv env(board.dir());
  Progress progress(env.faults, env.process.program_path);
  std::vector<std::string> dropped;
  for (size_t i = 0; i <= kMaxDueSends; ++i) {
    progress.Keep(ShortText(i == 0 ? "OLDEST.ZIP" : "NEWER.ZIP"), i, 46000, dropped);
  }
  EXPECT_EQ(dropped, std::vector<std::string>{"OLDEST.ZIP"});
}

}  // namespace
