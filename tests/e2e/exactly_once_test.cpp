// Every download counted exactly once, whatever happens to the runs on a real
// host: runs started together, stopped by a signal or a failure, lines logged
// after a run in the minute it ended or stamped ahead of the host's clock, a
// last line still being written, a log rotated, a root run over lists other
// users own, and another process adding to a list without taking its lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_env.h"
#include "support/model_board.h"
#include "support/temp_board.h"
#include "test_host.h"

#ifndef ZANDREL_FAULTY_BINARY
#define ZANDREL_FAULTY_BINARY "zandrel_faulty"
#endif

namespace {

const std::string kBanner = "\n Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers\n\n";

void AppendTo(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::app) << bytes; }

int InProcess(const TempBoard& board, const ClockReading& now = ClockReading{2026, 12, 16, 10, 30, 0},
              std::string* err = nullptr) {
  TestEnv env(board.dir());
  env.clock.now = now;
  int status = env.Run();
  if (err) *err = env.process.err;
  return status;
}

TEST(ExactlyOnceTest, RunsStartedTogetherCountEachDownloadOnce) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    int runs = 2 + static_cast<int>(seed % 3);
    SCOPED_TRACE(std::to_string(runs) + " runs together, seed " + std::to_string(seed));
    TempBoard board;
    ModelBoard model(board, ModelBoardShape{4, 30, 150, seed});
    std::vector<std::unique_ptr<StartedRun>> started;
    for (int i = 0; i < runs; ++i) started.push_back(board.Start());
    for (auto& run : started) {
      RunResult result = run->Wait();
      EXPECT_EQ(result.status, 0) << result.output;
    }
    EXPECT_EQ(model.ReadLists(), model.Complete());
  }
}

// A run that must wait for another says so on standard error, then counts
// what the first one left.
TEST(ExactlyOnceTest, AWaitingRunSaysSo) {
  TempBoard board;
  ModelBoard model(board, ModelBoardShape{2, 8, 20, 3});
  std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());
  std::unique_ptr<FileLock> other_run;
  ASSERT_TRUE(files->LockBoard(ShortText(board.Path("zandrel.lck")), nullptr, &other_run).ok());
  // The other run ends once this one is seen waiting for it.
  std::thread release([&] {
    EXPECT_TRUE(WaitForLockWaiter(board.Path("zandrel.lck"))) << "the run did not wait";
    other_run.reset();
  });
  std::string err;
  EXPECT_EQ(InProcess(board, ClockReading{2026, 12, 16, 10, 30, 0}, &err), 0);
  release.join();
  EXPECT_EQ(err.find("zandrel: another run is counting on this board; waiting for it to end ("), 0u) << err;
  EXPECT_EQ(model.ReadLists(), model.Complete());
}

// Ctrl-C or a shutdown's SIGTERM mid-run: what was found so far is written,
// the place is recorded and the stamp kept; the next run counts the rest.
TEST(ExactlyOnceTest, ASignalMidRunThenACompleteRun) {
  struct Case {
    int signal;
    int at_lock;  // the lock of a list for a lookup at which the signal comes
  } cases[] = {{SIGINT, 1}, {SIGTERM, 1}, {SIGINT, 2}, {SIGTERM, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signal) + " at list lock " + std::to_string(c.at_lock));
    TempBoard board;
    ModelBoard model(board, ModelBoardShape{3, 20, 200, 5});
    RunResult run = board.RunProgram(
        {ZANDREL_FAULTY_BINARY},
        {{"ZANDREL_FAULT", "lock:files.bbs:" + std::to_string(c.at_lock) + ":signal=" + std::to_string(c.signal)}});
    EXPECT_EQ(run.status, 255) << run.output;
    EXPECT_NE(run.output.find("^C\n"), std::string::npos);
    EXPECT_TRUE(model.EachListWhole(model.ReadLists()));
    EXPECT_EQ(board.Read("zdlast.run"), model.OriginalStamp());
    EXPECT_NE(model.ReadLists(), model.After(0)) << "what was found before the signal is written";

    RunResult again = board.Run();
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(model.ReadLists(), model.Complete());
  }
}

// A list made read-only in mid-run ends the run: the lines raised before,
// already echoed, are written first and stand in their lists. Mended, the
// next run counts what was not yet counted, and nothing twice.
TEST(ExactlyOnceTest, ARuntimeErrorMidRunMendedThenRunAgain) {
  TempBoard board;
  ModelBoard model(board, ModelBoardShape{3, 20, 200, 8});
  const std::string list = board.Path(ModelBoard::ListPath(1));
  TestEnv env(board.dir());
  env.faults.At("lock", "A2", 1, [&](const FileOperation&) {
    chmod(list.c_str(), 0444);
    return 0;
  });
  EXPECT_EQ(env.Run(), 5);
  const std::string report = "Runtime error 005 at 0005:0010.";
  size_t at = env.process.out.find(report);
  ASSERT_NE(at, std::string::npos) << env.process.out;
  ModelBoard::Lists lists = model.ReadLists();
  EXPECT_TRUE(model.EachListWhole(lists));
  // Every line echoed before the error stands in its list, as it was echoed
  // last.
  std::string echoed = env.process.out.substr(0, at);
  std::map<std::string, std::string> last_echo;  // by the file's name
  for (size_t start = 0; start < echoed.size(); start = echoed.find('\n', start) + 1) {
    std::string line = echoed.substr(start + 1, echoed.find('\n', start) - start - 1);
    last_echo[line.substr(0, line.find(' '))] = line;
  }
  EXPECT_FALSE(last_echo.empty());
  for (const auto& [name, line] : last_echo) {
    bool stands = false;
    for (const std::string& text : lists) stands = stands || text.find(line + "\r\n") != std::string::npos;
    EXPECT_TRUE(stands) << line;
  }
  chmod(list.c_str(), 0644);
  EXPECT_EQ(InProcess(board), 0);
  EXPECT_EQ(model.ReadLists(), model.Complete());
}

// Log stamps have minutes and the stamp has seconds, and a board's clock may
// run ahead of the host's: the place in the log decides, not the clocks.
TEST(ExactlyOnceTest, SendsInTheMinuteTheRunEndedAndAheadOfTheClock) {
  TempBoard board;
  board.WriteSettings();
  board.Write("areas.lst", "AREA\r\n");
  board.Write("AREA/files.bbs", "FOO.ZIP      [07] First\r\nBAR.ZIP      [02] Second\r\nBAZ.ZIP      [00] Third\r\n");
  board.Write("log.txt", "12/16/26 10:29 Sent FOO.ZIP\r\n");
  board.WriteStamp(1, 1, 2026, 0, 0);
  ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 10, 30, 45}), 0);
  // Logged after the run read the log, in the minute the run ended; and one
  // stamped a year ahead, by a board whose clock is wrong.
  AppendTo(board.Path("log.txt"), "12/16/26 10:30 Sent BAR.ZIP\r\n12/16/27 09:00 Sent BAZ.ZIP\r\n");
  ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 10, 31, 0}), 0);
  ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 10, 32, 0}), 0);
  EXPECT_EQ(board.Read("AREA/files.bbs"),
            "FOO.ZIP      [08] First\r\nBAR.ZIP      [03] Second\r\nBAZ.ZIP      [01] Third\r\n");
}

// A last line with no line end may be one the board is still writing: when
// it grows, it is examined whole, and a file it already raised is not raised
// again.
TEST(ExactlyOnceTest, ALastLineStillBeingWritten) {
  struct Case {
    const char* what;
    std::string first, then;
    std::string want;
  } cases[] = {
      {"cut in the name", "12/16/26 10:01 Sent FOO.Z", "IP\r\n", "[08]"},
      {"whole, its line end comes later", "12/16/26 10:01 Sent FOO.ZIP", "\r\n", "[08]"},
      {"whole, more of the line comes later", "12/16/26 10:01 Sent FOO.ZIP", " (Zmodem)\r\n", "[08]"},
      {"whole, and another line after it", "12/16/26 10:01 Sent FOO.ZIP", "\r\n12/16/26 10:02 Sent FOO.ZIP\r\n",
       "[09]"},
      {"cut in the name, ended by LF", "12/16/26 10:01 Sent FOO.Z", "IP\n", "[08]"},
      {"whole, LF and another line after it", "12/16/26 10:01 Sent FOO.ZIP", "\n12/16/26 10:02 Sent FOO.ZIP\n", "[09]"},
      {"the LF of a CR LF comes later", "12/16/26 10:01 Sent FOO.ZIP\r", "\n12/16/26 10:02 Sent FOO.ZIP\r\n", "[09]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.WriteSettings();
    board.Write("areas.lst", "AREA\r\n");
    board.Write("AREA/files.bbs", "FOO.ZIP      [07] A file\r\n");
    board.WriteStamp(1, 1, 2026, 0, 0);
    board.Write("log.txt", "12/16/26 10:00 Node 1 logon\r\n" + c.first);
    ASSERT_EQ(InProcess(board), 0);
    AppendTo(board.Path("log.txt"), c.then);
    ASSERT_EQ(InProcess(board), 0);
    ASSERT_EQ(InProcess(board), 0);
    EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      " + c.want + " A file\r\n");
  }
}

// A log rotated or written anew is not gone on from: the stamp decides, as
// without a record, and standard error says why.
TEST(ExactlyOnceTest, AReplacedLogFallsBackToTheStamp) {
  TempBoard board;
  board.WriteSettings();
  board.Write("areas.lst", "AREA\r\n");
  board.Write("AREA/files.bbs", "FOO.ZIP      [07] A file\r\n");
  board.WriteStamp(1, 1, 2026, 0, 0);
  board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n12/16/26 10:05 Node 1 logoff\r\n");
  ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 10, 30, 0}), 0);
  // The board starts a new log, with a send after the last run.
  unlink(board.Path("log.txt").c_str());
  board.Write("log.txt", "12/16/26 11:00 Sent FOO.ZIP\r\n");
  std::string err;
  ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 11, 30, 0}, &err), 0);
  EXPECT_EQ(err,
            "zandrel: the log is not the file the last run read: it was replaced or rotated, and no file beside it "
            "holds what the last run read (a rotated log compressed or moved away), so the sends logged between the "
            "last run and the rotation could not be counted; the lines logged after 12/16/26 10:30 are counted\n");
  EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [09] A file\r\n");
  // From there on its place is kept.
  ASSERT_EQ(InProcess(board, ClockReading{2026, 12, 16, 11, 45, 0}, &err), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [09] A file\r\n");
}

// A run as root, under a umask that would make new files private, leaves
// the lists and the stamp to the users and modes they had.
TEST(ExactlyOnceTest, ListsAndStampKeepTheirOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files back to another user needs root";
  TempBoard board;
  ModelBoard model(board, ModelBoardShape{2, 8, 30, 9});
  std::vector<std::string> files = {ModelBoard::ListPath(0), ModelBoard::ListPath(1), "zdlast.run"};
  for (const std::string& file : files) {
    ASSERT_EQ(chown(board.Path(file).c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(board.Path(file).c_str(), 0664), 0);
  }
  mode_t mask = umask(077);
  RunResult run = board.Run();
  umask(mask);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(model.ReadLists(), model.Complete());
  for (const std::string& file : files) {
    struct stat st;
    ASSERT_EQ(stat(board.Path(file).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << file;
    EXPECT_EQ(st.st_gid, 65534u) << file;
    EXPECT_EQ(st.st_mode & 07777, 0664u) << file;
  }
}

// Another node adds an entry to a list before every file operation of the
// runs once they start writing their batch, opening, appending and closing
// it without a lock, while the runs raise lines of that list again and
// again: no entry may be lost, kept twice or moved, and every download is
// counted once. Where the raised lines keep
// their length, the entries stay in the order they were written; where lines
// grow, the list is copied, and an entry appended between the copy's last
// look and its rename is carried in after the ones that came to the new list
// meanwhile.
TEST(ExactlyOnceTest, AnAppenderThatTakesNoLockLosesNothing) {
  constexpr int kAppends = 1000;
  for (bool lines_grow : {false, true}) {
    SCOPED_TRACE(lines_grow ? "lines grow: the list is copied" : "lines keep their length");
    TempBoard board;
    board.WriteSettings();
    board.Write("areas.lst", "AREA\r\n");
    std::string list;
    for (int f = 0; f < 40; ++f) {
      char line[64];
      std::snprintf(line, sizeof line,
                    lines_grow && f % 4 == 0 ? "F%03d.ZIP     File %d\r\n" : "F%03d.ZIP     [00] File %d\r\n", f, f);
      list += line;
    }
    board.Write("AREA/files.bbs", list);
    board.WriteStamp(1, 1, 2026, 0, 0);
    board.Write("log.txt", "");

    const std::string path = board.Path("AREA/files.bbs");
    int appended = 0, this_run = 0;
    bool writing = false;
    auto append = [&](const FileOperation& op) {
      // The batch is stored before it is written.
      writing = writing || (op.name == "create" && op.path.find("zdlast.pos.") != std::string::npos);
      if (!writing || appended == kAppends || this_run == 100) return;
      ++this_run;
      char line[64];
      int n = std::snprintf(line, sizeof line, "UP%05d.ZIP    Uploaded while counting\r\n", appended++);
      int fd = open(path.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, line, static_cast<size_t>(n)), n);
      close(fd);
    };
    std::mt19937 random(11);
    std::map<int, int> sent;
    int minute = 0, runs = 0;
    while (appended < kAppends) {
      // Each run has sends to count, all to the list being appended to.
      std::string log;
      for (int i = 0; i < 300; ++i, ++minute) {
        int f = static_cast<int>(random() % 40);
        ++sent[f];
        char line[64];
        std::snprintf(line, sizeof line, "12/16/26 %02d:%02d Sent F%03d.ZIP\r\n", 10 + minute / 60 % 12, minute % 60,
                      f);
        log += line;
      }
      AppendTo(board.Path("log.txt"), log);
      TestEnv env(board.dir());
      env.clock.now = ClockReading{2026, 12, 16, 10, 30, 0};
      env.faults.BeforeEvery(append);
      writing = false;
      this_run = 0;
      ASSERT_EQ(env.Run(), 0) << env.process.out;
      ++runs;
    }

    std::string now = board.Read("AREA/files.bbs");
    size_t previous = 0;
    int out_of_order = 0;
    for (int i = 0; i < kAppends; ++i) {
      char entry[64];
      std::snprintf(entry, sizeof entry, "UP%05d.ZIP    Uploaded while counting\r\n", i);
      size_t at = now.find(entry);
      ASSERT_NE(at, std::string::npos) << "entry " << i << " lost";
      ASSERT_EQ(now.find(entry, at + 1), std::string::npos) << "entry " << i << " kept twice";
      out_of_order += at < previous;
      previous = at;
    }
    if (!lines_grow) {
      EXPECT_EQ(out_of_order, 0);
    }
    for (const auto& [f, times] : sent) {
      char line[64];
      std::snprintf(line, sizeof line, "F%03d.ZIP     [%02d] File %d\r\n", f, times, f);
      EXPECT_NE(now.find(line), std::string::npos) << "F" << f << " sent " << times << " times";
    }
    std::printf("[ live     ] %d entries appended without a lock during %d counting runs: none lost, %d moved\n",
                kAppends, runs, out_of_order);
  }
}

}  // namespace

namespace {

// Opens `path` to append and takes the whole file's lock as a node does
// before it appends, waiting for whoever holds it; `fd` stays -1 if either
// fails.
void LockAsANode(const std::string& path, int& fd) {
  fd = -1;
  int opened = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(opened, 0);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  int locked = fcntl(opened, F_OFD_SETLKW, &whole);
  if (locked != 0) close(opened);
  ASSERT_EQ(locked, 0);
  fd = opened;
}

// A node that takes the list's lock properly waits for the run's batch, then
// appends: the list it appends to is the one the run raised, so its entry is
// kept, after the raised line.
TEST(ExactlyOnceTest, ANodeThatWaitsForTheLockKeepsItsEntry) {
  TempBoard board;
  board.WriteSettings();
  board.Write("areas.lst", "AREA\r\n");
  board.Write("AREA/files.bbs", "FOO.ZIP      [07] A nice file\r\n");
  board.WriteStamp(1, 1, 2026, 0, 0);
  board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n");
  const std::string path = board.Path("AREA/files.bbs");
  std::thread node;
  TestEnv env(board.dir());
  // As the run stores its batch, it holds the list's lock: the node asks for
  // it then, and the run goes on once the node is seen waiting.
  env.faults.At("create", "zdlast.pos.", 1, [&](const FileOperation&) {
    node = std::thread([&] {
      int fd = -1;
      LockAsANode(path, fd);
      ASSERT_GE(fd, 0);
      const std::string entry = "NEW.ZIP      Uploaded on node 2\r\n";
      ASSERT_EQ(write(fd, entry.data(), entry.size()), static_cast<ssize_t>(entry.size()));
      close(fd);
    });
    EXPECT_TRUE(WaitForLockWaiter(path)) << "the node did not wait for the run";
    return 0;
  });
  EXPECT_EQ(env.Run(), 0) << env.process.out;
  ASSERT_TRUE(node.joinable());
  node.join();
  EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [08] A nice file\r\nNEW.ZIP      Uploaded on node 2\r\n");
}

// A node that waited for the lock of a list that is copied over gets the
// lock on the old file once the copy is in place, and appends there: what it
// appends is carried into the new list once it lets go.
TEST(ExactlyOnceTest, ANodeThatWaitedForACopiedListKeepsItsEntry) {
  TempBoard board;
  board.WriteSettings();
  board.Write("areas.lst", "AREA\r\n");
  board.Write("AREA/files.bbs", "FOO.ZIP      A nice file\r\n");
  board.WriteStamp(1, 1, 2026, 0, 0);
  board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n");
  const std::string path = board.Path("AREA/files.bbs");
  struct stat old_list;
  ASSERT_EQ(stat(path.c_str(), &old_list), 0);
  std::thread node;
  std::atomic<bool> node_has_lock{false};
  TestEnv env(board.dir());
  env.faults.At("create", "zdlast.pos.", 1, [&](const FileOperation&) {
    node = std::thread([&] {
      int fd = -1;
      LockAsANode(path, fd);
      ASSERT_GE(fd, 0);
      node_has_lock = true;
      // It holds the old file until the run is seen waiting to carry over.
      EXPECT_TRUE(WaitForLockWaiterOn(old_list.st_ino)) << "the run did not wait for the node";
      const std::string entry = "NEW.ZIP      Uploaded on node 2\r\n";
      ASSERT_EQ(write(fd, entry.data(), entry.size()), static_cast<ssize_t>(entry.size()));
      close(fd);
    });
    EXPECT_TRUE(WaitForLockWaiter(path)) << "the node did not wait for the run";
    return 0;
  });
  // The first look at the old file for a carry over comes once the node has
  // its lock.
  env.faults.At("lock", "AREA", 2, [&](const FileOperation&) {
    while (!node_has_lock) std::this_thread::yield();
    return 0;
  });
  EXPECT_EQ(env.Run(), 0) << env.process.out;
  ASSERT_TRUE(node.joinable());
  node.join();
  EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [01] A nice file\r\nNEW.ZIP      Uploaded on node 2\r\n");
}

// A raise that keeps the line's length writes the list where it lies: its
// other names (hard links, from other areas), its extended attributes and
// ACLs, and the readers that hold it open keep seeing the one file.
TEST(ExactlyOnceTest, AListRaisedInPlaceStaysTheSameFile) {
  TempBoard board;
  board.WriteSettings();
  board.Write("areas.lst", "AREA\r\n");
  board.Write("AREA/files.bbs", "FOO.ZIP      [07] A nice file\r\n");
  board.MakeDir("OTHER");
  ASSERT_EQ(link(board.Path("AREA/files.bbs").c_str(), board.Path("OTHER/files.bbs").c_str()), 0);
  const std::string path = board.Path("AREA/files.bbs");
  bool has_attribute = setxattr(path.c_str(), "user.zandrel", "kept", 4, 0) == 0;
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  board.WriteStamp(1, 1, 2026, 0, 0);
  board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n");
  ASSERT_EQ(board.Run().status, 0);
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(board.Read("OTHER/files.bbs"), "FOO.ZIP      [08] A nice file\r\n");
  if (has_attribute) {
    char value[16] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.zandrel", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  } else {
    std::printf("[ note     ] this file system keeps no user attributes: only the links are checked\n");
  }
}

}  // namespace

namespace {

// zandrel.lck removed while a run holds it lets a second run take the board:
// the first stops with a runtime error before it stores or writes anything
// more, and every download is counted once.
TEST(ExactlyOnceTest, ARunWhoseLockWasTakenAwayStopsBeforeWriting) {
  TempBoard board;
  ModelBoard model(board, ModelBoardShape{3, 12, 60, 4});
  TestEnv first(board.dir());
  bool second_ran = false;
  first.faults.At("lock", "files.bbs", 1, [&](const FileOperation&) {
    unlink(board.Path("zandrel.lck").c_str());
    TestEnv second(board.dir());
    EXPECT_EQ(second.Run(), 0) << second.process.out;
    second_ran = true;
    return 0;
  });
  EXPECT_EQ(first.Run(), 5) << first.process.out;
  ASSERT_TRUE(second_ran);
  EXPECT_NE(first.process.out.find("Runtime error 005 at 0002:0005."), std::string::npos) << first.process.out;
  EXPECT_NE(first.process.err.find("the board's lock file was removed or replaced while this run held it"),
            std::string::npos)
      << first.process.err;
  EXPECT_EQ(model.ReadLists(), model.Complete()) << "the second run counted all, the first nothing more";
  EXPECT_EQ(InProcess(board), 0);
  EXPECT_EQ(model.ReadLists(), model.Complete());
}

}  // namespace
