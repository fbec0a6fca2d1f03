// Runs on a file system that is full: a tmpfs of a few kilobytes mounted by
// the test. Needs root (and a kernel that lets it mount); skipped otherwise.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_board.h"

namespace {

// A tmpfs of `size` bytes mounted on `path` for the life of the object. The
// test process first moves to a mount namespace of its own, so the mount can
// never outlive it; the programs it starts inherit that namespace.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, const std::string& size) : path_(path) {
    if (geteuid() != 0) {
      why_not_ = "mounting a small tmpfs needs root";
      return;
    }
    if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (mount("zandrel-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) != 0) {
      why_not_ = std::string("mounting a tmpfs is not permitted here: ") + strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Makes the disk read-only, as a write-protected one.
  bool MakeReadOnly() {
    return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
  }
  const std::string& why_not() const { return why_not_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_not_;
};

// Writes a file until the disk has no room left.
void FillUp(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, "f", 1) > 0) {
  }
  close(fd);
}

std::string ListOf(const std::string& first, int lines) {
  std::string list = first + "\r\n";
  for (int i = 0; i < lines; ++i)
    list += "F" + std::to_string(10000 + i) + ".ZIP   [01] Filler entry for a long list\r\n";
  return list;
}

// A list of 40 KiB on a disk of 64 KiB: a raise that keeps the line's length
// is written where it stands and needs no room; one that needs a copy of the
// list cannot fit it beside the list, and leaves the list as it was.
TEST(FullDiskTest, AListFullDiskIsRaisedInPlaceButNotCopied) {
  struct Case {
    const char* line;
    const char* raised;
    int status;
    const char* report;
  } cases[] = {
      {"FOO.ZIP      [07] A nice file", "FOO.ZIP      [08] A nice file", 0, ""},
      {"FOO.ZIP      A nice file", "FOO.ZIP      [01] A nice file", 101, "Runtime error 101 at 0005:000B.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempBoard board;
    board.MakeDir("AREA");
    SmallDisk disk(board.Path("AREA"), "64k");
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const std::string list = ListOf(c.line, 900);
    ASSERT_GT(list.size(), 40000u);
    board.Write("AREA/files.bbs", list);
    ASSERT_EQ(board.Read("AREA/files.bbs"), list);
    board.WriteSettings();
    board.Write("areas.lst", "AREA\r\n");
    board.Write("log.txt", "12/16/26 10:01 Sent FOO.ZIP\r\n");
    board.WriteStamp(3, 15, 1993, 14, 30, 15);

    RunResult run = board.Run();
    EXPECT_EQ(run.status, c.status);
    std::string echo = " " + std::string(c.raised) + "\n";
    EXPECT_EQ(run.output.substr(0, echo.size()), echo);
    if (c.status == 0) {
      EXPECT_EQ(board.Read("AREA/files.bbs"), ListOf(c.raised, 900));
    } else {
      EXPECT_EQ(run.output, echo + c.report);
      EXPECT_EQ(board.Read("AREA/files.bbs"), list);
      EXPECT_EQ(board.Read("zdlast.run"), StampBytes(3, 15, 1993, 14, 30, 15));
    }
    // What did fit of a copy is taken away; it replaces nothing.
    EXPECT_EQ(board.List("AREA"), std::vector<std::string>{"files.bbs"});
  }
}

// Where the run stopped is stored before the stamp: on a full disk neither
// can be, and the previous stamp stays whole.
TEST(FullDiskTest, StampThatCannotBeStoredKeepsThePreviousOne) {
  TempBoard board;
  board.MakeDir("HOME");
  SmallDisk disk(board.Path("HOME"), "16k");
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  board.Write("HOME/ZANDREL.CFG", "LOGFILE log.txt\r\nFLSEARCH areas.lst\r\nSENDID Sent\r\n");
  board.Write("HOME/zdlast.run", StampBytes(3, 15, 1993, 14, 30, 15));
  board.Write("log.txt", "12/16/26 10:01 Node 1 logon\r\n");
  board.Write("areas.lst", "");
  FillUp(board.Path("HOME/filler"));

  RunResult run = board.Run({{"ZANDREL_HOME", board.Path("HOME")}});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.output, "Runtime error 101 at 0006:0002.\n");
  EXPECT_EQ(board.Read("HOME/zdlast.run"), StampBytes(3, 15, 1993, 14, 30, 15));
  EXPECT_EQ(board.List("HOME"), (std::vector<std::string>{"ZANDREL.CFG", "filler", "zandrel.lck", "zdlast.run"}));
}

// The program directory must take the board's lock before anything is
// counted: on a write-protected disk the run ends there, with every list as it
// was (and not again and again with the same lines counted each time).
TEST(FullDiskTest, ProgramDirectoryThatCannotBeWrittenStopsTheRunFirst) {
  TempBoard board;
  board.MakeDir("HOME");
  SmallDisk disk(board.Path("HOME"), "64k");
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  board.Write("HOME/ZANDREL.CFG", "LOGFILE " + board.Path("log.txt") + "\r\nFLSEARCH " + board.Path("areas.lst") +
                                      "\r\nCOUNTER [00]\r\nSENDID Sent\r\n");
  board.Write("HOME/zdlast.run", StampBytes(3, 15, 1993, 14, 30, 15));
  ASSERT_TRUE(disk.MakeReadOnly());
  board.Write("areas.lst", board.Path("AREA") + "\r\n");
  board.Write("AREA/files.bbs", "FOO.ZIP      [07] A nice file\r\n");
  board.Write("log.txt", "12/16/26 10:01 Sent FOO.ZIP\r\n");

  RunResult run = board.Run({{"ZANDREL_HOME", board.Path("HOME")}});
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output, "Runtime error 005 at 0002:0004.\n");
  EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [07] A nice file\r\n");
}

}  // namespace
