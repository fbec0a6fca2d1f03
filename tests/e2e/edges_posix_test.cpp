// The edges of a run that need POSIX itself: a FIFO as the log, a node that
// holds a list's lock too long or while a break comes, logrotate between two
// runs, and the files a privileged run makes in the board's directory.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_env.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

// True once some process other than this one holds `path` open: the run has
// opened it. Looking again is all this waits for.
bool WaitUntilOpenedElsewhere(const std::string& path) {
  struct stat want;
  if (stat(path.c_str(), &want) != 0) return false;
  const std::string self = std::to_string(getpid());
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < until) {
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (struct dirent* entry = readdir(proc)) {
      std::string pid = entry->d_name;
      if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
      std::string fds = "/proc/" + pid + "/fd";
      DIR* dir = opendir(fds.c_str());
      if (!dir) continue;
      while (struct dirent* fd = readdir(dir)) {
        struct stat st;
        if (fd->d_name[0] != '.' && stat((fds + "/" + fd->d_name).c_str(), &st) == 0 && st.st_ino == want.st_ino &&
            st.st_dev == want.st_dev) {
          found = true;
        }
      }
      closedir(dir);
    }
    closedir(proc);
    if (found) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A node that holds a list with a classic record lock on the whole file, as
// lockf takes it, from a process of its own (a process's classic locks go
// when it closes any descriptor of the file, as a run in this process would).
class LockfNode {
 public:
  explicit LockfNode(const std::string& path) {
    int locked[2], release[2];
    if (pipe(locked) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(locked[0]);
      close(release[1]);
      int fd = open(path.c_str(), O_RDWR);
      char done = fd >= 0 && lockf(fd, F_LOCK, 0) == 0 ? 1 : 0;
      if (write(locked[1], &done, 1) != 1) _exit(1);
      char ignored;
      while (read(release[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(locked[1]);
    close(release[0]);
    release_ = release[1];
    char done = 0;
    held_ = read(locked[0], &done, 1) == 1 && done == 1;
    close(locked[0]);
  }
  ~LockfNode() { LetGo(); }
  bool held() const { return held_; }
  pid_t pid() const { return pid_; }
  void LetGo() {
    if (release_ < 0) return;
    close(release_);
    release_ = -1;
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

void WriteBoard(const TempBoard& board, const std::string& log) {
  board.WriteSettings();
  board.Write("areas.lst", "AREA\r\n");
  board.Write("AREA/files.bbs", "FOO.ZIP      [07] A nice file\r\nBAR.ZIP      [02] Another\r\n");
  board.Write("log.txt", log);
  board.WriteStamp(12, 1, 2026, 0, 0);
}

// A FIFO as the log: opening it no longer waits in the kernel where a break
// cannot reach it, so SIGTERM before any writer came gives 255 and keeps
// the stamp (it gave 5, "Interrupted system call").
TEST(EdgesPosixTest, ABreakWhileAFifoLogWaitsForItsWriter) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    TempBoard board;
    WriteBoard(board, "");
    unlink(board.Path("log.txt").c_str());
    ASSERT_EQ(mkfifo(board.Path("log.txt").c_str(), 0600), 0);
    std::unique_ptr<StartedRun> run = board.Start();
    ASSERT_TRUE(WaitUntilOpenedElsewhere(board.Path("log.txt"))) << "the run did not open the FIFO";
    run->Signal(signal_number);
    RunResult result = run->Wait();
    EXPECT_EQ(result.status, 255) << result.output << result.error;
    EXPECT_EQ(result.output, "^C\n");
    EXPECT_EQ(board.Read("zdlast.run"), StampBytes(12, 1, 2026, 0, 0));
  }
}

// A writer that comes later is read as a pipe is.
TEST(EdgesPosixTest, AFifoLogIsReadOnceItsWriterComes) {
  TempBoard board;
  WriteBoard(board, "");
  unlink(board.Path("log.txt").c_str());
  ASSERT_EQ(mkfifo(board.Path("log.txt").c_str(), 0600), 0);
  std::unique_ptr<StartedRun> run = board.Start();
  ASSERT_TRUE(WaitUntilOpenedElsewhere(board.Path("log.txt")));
  int writer = open(board.Path("log.txt").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string line = "12/16/26 10:00 Sent FOO.ZIP\r\n";
  ASSERT_EQ(write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(writer);
  RunResult result = run->Wait();
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [08] A nice file\r\nBAR.ZIP      [02] Another\r\n");
}

// A node that holds a list's lock, and a run that must wait for it: a break
// while it waits leaves that send to the next run (nothing staged for it,
// the record's place not past it); a node that never lets go ends the run
// with error 5 once the wait's bound has passed, naming the list and the
// holder, and the next run counts the send once.
TEST(EdgesPosixTest, AWaitForANodesLockEndsWithoutLosingTheSend) {
  const std::string kLog =
      "12/16/26 10:00 Sent BAR.ZIP\r\n12/16/26 10:01 Sent FOO.ZIP\r\n12/16/26 10:02 Sent BAR.ZIP\r\n";
  struct Case {
    const char* what;
    int signal_number;  // 0: the node never lets go, and the wait ends
  } cases[] = {{"Ctrl-C while waiting", SIGINT}, {"SIGTERM while waiting", SIGTERM}, {"the wait's bound", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.WriteSettings();
    board.Write("areas.lst", "B\r\nA\r\n");
    board.Write("B/files.bbs", "BAR.ZIP      [02] Another\r\n");
    board.Write("A/files.bbs", "FOO.ZIP      [07] A nice file\r\n");
    board.Write("log.txt", kLog);
    board.WriteStamp(12, 1, 2026, 0, 0);
    LockfNode node(board.Path("A/files.bbs"));
    ASSERT_TRUE(node.held());
    if (c.signal_number != 0) {
      std::unique_ptr<StartedRun> run = board.Start();
      ASSERT_TRUE(WaitForLockWaiter(board.Path("A/files.bbs"))) << "the run did not wait for the node";
      run->Signal(c.signal_number);
      RunResult result = run->Wait();
      EXPECT_EQ(result.status, 255) << result.error;
      EXPECT_EQ(result.output, " BAR.ZIP      [03] Another\n^C\n");
    } else {
      TestEnv env(board.dir());
      env.host_files->LimitListLockWait(200);
      EXPECT_EQ(env.Run(), 5);
      EXPECT_EQ(env.process.out, " BAR.ZIP      [03] Another\nRuntime error 005 at 0005:0010.\n");
      EXPECT_NE(
          env.process.err.find("zandrel: locking a file list to raise a counter in it: cannot lock A/files.bbs (" +
                               board.Path("A/files.bbs") + "): another program has held it locked for 200 ms"),
          std::string::npos)
          << env.process.err;
      EXPECT_NE(env.process.err.find("(process " + std::to_string(node.pid()) + " holds it)"), std::string::npos)
          << env.process.err;
      EXPECT_NE(env.process.err.find("is left for the next run"), std::string::npos) << env.process.err;
    }
    EXPECT_EQ(board.Read("A/files.bbs"), "FOO.ZIP      [07] A nice file\r\n");
    EXPECT_EQ(board.Read("B/files.bbs"), "BAR.ZIP      [03] Another\r\n");
    EXPECT_EQ(board.Read("zdlast.run"), StampBytes(12, 1, 2026, 0, 0));
    node.LetGo();
    RunResult again = board.Run();
    EXPECT_EQ(again.status, 0) << again.error;
    EXPECT_EQ(board.Read("A/files.bbs") + board.Read("B/files.bbs"),
              "FOO.ZIP      [08] A nice file\r\nBAR.ZIP      [04] Another\r\n");
  }
}

// logrotate itself between two runs of a board whose log gains a send before
// the rotation and one after: each is counted once, the rotated file
// finished from where the first run stopped, the new log from its start.
TEST(EdgesPosixTest, LogrotateBetweenTwoRuns) {
  const std::string logrotate = "/usr/sbin/logrotate";
  if (access(logrotate.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "logrotate is not installed (scripts/install-deps.sh test installs it)";
  }
  for (const char* mode : {"create", "copytruncate"}) {
    SCOPED_TRACE(mode);
    TempBoard board;
    board.WriteSettings();
    board.Write("areas.lst", "AREA\r\n");
    board.Write("AREA/files.bbs",
                "FOO.ZIP      [07] A nice file\r\nBAR.ZIP      [02] Another\r\nBAZ.ZIP      [00] New\r\n");
    board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n");
    board.WriteStamp(12, 1, 2026, 0, 0);
    ASSERT_EQ(board.Run().status, 0);
    std::ofstream(board.Path("log.txt"), std::ios::app | std::ios::binary) << "12/16/26 10:40 Sent BAR.ZIP\r\n";
    board.Write("logrotate.conf", board.Path("log.txt") + " {\n  " + mode + "\n  rotate 2\n}\n");
    chmod(board.Path("logrotate.conf").c_str(), 0644);
    RunResult rotated =
        board.RunProgram({logrotate, "-f", "-s", board.Path("logrotate.state"), board.Path("logrotate.conf")});
    ASSERT_EQ(rotated.status, 0) << rotated.error;
    ASSERT_TRUE(board.Exists("log.txt.1"));
    std::ofstream(board.Path("log.txt"), std::ios::app | std::ios::binary) << "12/16/26 11:00 Sent BAZ.ZIP\r\n";
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.error,
              "zandrel: the log was rotated since the last run: log.txt.1 was finished from where the last "
              "run stopped, then log.txt was counted from its start\n");
    const std::string counted =
        "FOO.ZIP      [08] A nice file\r\nBAR.ZIP      [03] Another\r\nBAZ.ZIP      [01] New\r\n";
    EXPECT_EQ(board.Read("AREA/files.bbs"), counted);
    RunResult again = board.Run();
    EXPECT_EQ(again.status, 0) << again.error;
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(board.Read("AREA/files.bbs"), counted);
  }
}

#ifndef ZANDREL_BINARY
#define ZANDREL_BINARY "zandrel"
#endif

// A board that is root's own (its directory and ZANDREL.CFG), whose
// directory the board's user may write through its group, counted by runs
// from root's crontab and from the user's, in either order: the lock, the
// stamp and the record a run as root makes are the directory's owner's and
// group's, with the group's right to write them, so the user's run after
// it counts (it failed with 005 at 0002:0004). Files made by an older run
// as root are refused with the command that gives them back.
TEST(EdgesPosixTest, RootsRunsAndTheBoardUsersRunsInEitherOrder) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as root and as another user need root";
  constexpr uid_t kUser = 65534;  // nobody, of group nogroup
  const std::string kSetpriv = "/usr/bin/setpriv";
  if (access(kSetpriv.c_str(), X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  auto make_board = [&](const TempBoard& board) {
    board.WriteSettings();
    board.Write("areas.lst", "AREA\r\n");
    board.Write("AREA/files.bbs", "FOO.ZIP      [00] A nice file\r\n");
    board.Write("log.txt", "");
    ASSERT_EQ(chown(board.dir().c_str(), 0, kUser), 0);
    ASSERT_EQ(chmod(board.dir().c_str(), 02775), 0);
    ASSERT_EQ(chown(board.Path("AREA").c_str(), kUser, kUser), 0);
    ASSERT_EQ(chown(board.Path("AREA/files.bbs").c_str(), kUser, kUser), 0);
  };
  auto as_user = [&](const TempBoard& board) {
    return board.RunProgram({kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", ZANDREL_BINARY});
  };
  for (bool root_first : {true, false}) {
    SCOPED_TRACE(root_first ? "root's run first" : "the user's run first");
    TempBoard board;
    make_board(board);
    for (int run = 0; run < 4; ++run) {
      bool as_root = (run % 2 == 0) == root_first;
      std::ofstream(board.Path("log.txt"), std::ios::app | std::ios::binary)
          << "12/16/26 10:0" << run << " Sent FOO.ZIP\r\n";
      RunResult result = as_root ? board.Run() : as_user(board);
      ASSERT_EQ(result.status, 0) << (as_root ? "root: " : "user: ") << result.output << result.error;
      if (run == 0) {
        for (const char* name : {"zandrel.lck", "zdlast.run", "zdlast.pos"}) {
          struct stat st;
          ASSERT_EQ(stat(board.Path(name).c_str(), &st), 0) << name;
          EXPECT_EQ(st.st_uid, root_first ? 0u : kUser) << name;
          EXPECT_EQ(st.st_gid, kUser) << name;
          // The user's own files need no group's right to write them.
          if (root_first) {
            EXPECT_EQ(st.st_mode & 060, 060u) << name;
          }
        }
      }
    }
    EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [04] A nice file\r\n");
  }

  // A lock file an older run as root made root's alone.
  TempBoard board;
  make_board(board);
  board.Write("zandrel.lck", "");
  ASSERT_EQ(chown(board.Path("zandrel.lck").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(board.Path("zandrel.lck").c_str(), 0644), 0);
  RunResult refused = as_user(board);
  EXPECT_EQ(refused.status, 5);
  EXPECT_EQ(refused.output, "Runtime error 005 at 0002:0004.\n");
  EXPECT_NE(refused.error.find("zandrel: " + board.Path("zandrel.lck") +
                               " is root's, made by a run as root, and this run is nobody's: give the board's files "
                               "to its user (as root: chown nobody " +
                               board.Path("zandrel.lck") + ")\n"),
            std::string::npos)
      << refused.error;
}

}  // namespace
