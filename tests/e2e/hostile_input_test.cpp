// Broken and hostile input, end to end: binary garbage in the log and the
// settings, a gigabyte-long log line, hundreds of areas that do not exist,
// lists shared through symbolic links, and a link planted under files.bak.
// Each must give a clear result, never a crash or a damaged list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/temp_board.h"
#include "test_host.h"

namespace {

const std::string kBanner = "\n Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers\n\n";

std::string Report(int updated) { return kBanner + " " + std::to_string(updated) + " Files Updated ....\n"; }

// Random bytes with every value, NUL, 0xFF and lone LFs among them, but never
// the sent-file marker or a Ctrl-Z (which would end the file early).
std::string Garbage(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    char c = static_cast<char>(random() % 256);
    if (c == 26) continue;
    bytes += c;
    if (bytes.size() >= 4 && bytes.compare(bytes.size() - 4, 4, "Sent") == 0) bytes.pop_back();
  }
  for (size_t i = 0; i < size; i += 97) bytes[i] = (i / 97) % 3 == 0 ? '\0' : ((i / 97) % 3 == 1 ? '\xFF' : '\n');
  return bytes;
}

class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board.WriteSettings();
    board.Write("areas.lst", "AREA\r\n");
    board.Write("AREA/files.bbs", kList);
  }
  static inline const std::string kList = "FOO.ZIP      [07] A nice file\r\nBAR.ZIP      [02] Another\r\n";
  static inline const std::string kFooRaised = "FOO.ZIP      [08] A nice file\r\nBAR.ZIP      [02] Another\r\n";
  static inline const std::string kFooEcho = " FOO.ZIP      [08] A nice file\n";
  TempBoard board;
};

TEST_F(HostileInputTest, BinaryGarbageLog) {
  // One real sent-file line among the garbage; what follows a Ctrl-Z is not read.
  board.Write("log.txt", Garbage(200000, 1) + "\r12/16/26 10:00 Sent FOO.ZIP\r\n" + Garbage(200000, 2) +
                             "\x1A\r\n12/16/26 10:01 Sent BAR.ZIP\r\n");
  RunResult run = board.Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kFooEcho + Report(1));
  EXPECT_EQ(board.Read("AREA/files.bbs"), kFooRaised);
}

TEST_F(HostileInputTest, GarbageSettings) {
  // Keys spelled nowhere: no log file is named, so the log is standard input.
  board.Write("ZANDREL.CFG", Garbage(50000, 3));
  RunResult run = board.Run({}, "12/16/26 10:00 Sent FOO.ZIP\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, Report(0));
  EXPECT_EQ(board.Read("AREA/files.bbs"), kList);

  // Lines of their own among the garbage still count.
  board.Write("ZANDREL.CFG", Garbage(50000, 4) + "\rLOGFILE log.txt\rFLSEARCH areas.lst\rCOUNTER [00]\rSENDID Sent\r" +
                                 Garbage(50000, 5));
  board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n");
  board.Write("zdlast.run", StampBytes(1, 1, 2020, 0, 0));
  run = board.Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kFooEcho + Report(1));
  EXPECT_EQ(board.Read("AREA/files.bbs"), kFooRaised);
}

TEST_F(HostileInputTest, GigabyteLogLineThroughAPipeKeepsMemoryFlat) {
  board.Write("ZANDREL.CFG", "LOGFILE\r\nFLSEARCH areas.lst\r\nCOUNTER [00]\r\nSENDID Sent\r\n");
  const std::string last_line = "\r\n12/16/26 10:02 Sent BAR.ZIP\r\n";

  // The same run with a short log, for the memory a run needs anyway.
  RunResult small = board.Run({}, "12/16/26 10:00 Node 1 logon\r\n" + last_line);
  ASSERT_EQ(small.status, 0);
  board.Write("AREA/files.bbs", kList);
  board.Write("zdlast.run", StampBytes(1, 1, 2020, 0, 0));

  // A program that stops reading must not take the test down with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  auto run = board.Start();
  run->Feed("12/16/26 10:00 Node 1 logon\r\n12/16/26 10:01 ");
  const std::string chunk(1 << 20, 'x');
  for (int i = 0; i < 1024; ++i) run->Feed(chunk);
  run->Feed(last_line);
  RunResult big = run->Wait();
  signal(SIGPIPE, SIG_DFL);

  EXPECT_EQ(big.status, 0);
  EXPECT_EQ(big.output, " BAR.ZIP      [03] Another\n" + Report(1));
  EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [07] A nice file\r\nBAR.ZIP      [03] Another\r\n");
  std::printf("[ memory   ] peak %ld KiB with a 1 GiB line, %ld KiB with a short log\n", big.peak_rss_kb,
              small.peak_rss_kb);
  EXPECT_LT(big.peak_rss_kb, small.peak_rss_kb + 16 * 1024)
      << "peak " << big.peak_rss_kb << " KiB against " << small.peak_rss_kb << " KiB for a short log";
}

TEST_F(HostileInputTest, HundredsOfMissingAreas) {
  std::string areas;
  for (int i = 0; i < 300; ++i) {
    areas += "GONE\\AREA" + std::to_string(i) + "\\ Uploads\r\n";
    areas += "Q:\\UNMAPPED\\AREA" + std::to_string(i) + "\r\n";
    areas += "AREA\\NOT_HERE" + std::to_string(i) + "\r\n";
  }
  board.Write("areas.lst", areas + "AREA\r\n");
  board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n12/16/26 10:01 Sent FOO.ZIP\r\n");
  RunResult run = board.Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kFooEcho + " FOO.ZIP      [09] A nice file\n" + Report(2));
  EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [09] A nice file\r\nBAR.ZIP      [02] Another\r\n");
  EXPECT_EQ(board.List(), (std::vector<std::string>{"AREA", "ZANDREL.CFG", "areas.lst", "log.txt", "zandrel.lck",
                                                    "zdlast.pos", "zdlast.run"}));
  EXPECT_EQ(board.List("AREA"), std::vector<std::string>{"files.bbs"});
}

std::string LinkText(const TempBoard& board, const std::string& relative) {
  char target[4096];
  ssize_t n = readlink(board.Path(relative).c_str(), target, sizeof target);
  return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

std::string ReadAll(int fd) {
  std::string bytes;
  char buf[4096];
  ssize_t n;
  while ((n = pread(fd, buf, sizeof buf, static_cast<off_t>(bytes.size()))) > 0)
    bytes.append(buf, static_cast<size_t>(n));
  return bytes;
}

TEST_F(HostileInputTest, ListSharedThroughSymbolicLinks) {
  if (kWindowsHost) GTEST_SKIP() << "symbolic links: Windows lets only privileged users make them";
  // Two areas share one list kept elsewhere, one by a relative link and one by
  // an absolute one; a third links to a list that is gone and is passed over.
  board.Write("areas.lst", "DANGLING\r\nONE\r\nTWO\r\n");
  board.Write("SHARED/common.lst", kList);
  board.MakeDir("ONE");
  board.MakeDir("TWO");
  board.MakeDir("DANGLING");
  ASSERT_EQ(symlink("../SHARED/common.lst", board.Path("ONE/files.bbs").c_str()), 0);
  ASSERT_EQ(symlink(board.Path("SHARED/common.lst").c_str(), board.Path("TWO/files.bbs").c_str()), 0);
  ASSERT_EQ(symlink("../SHARED/gone.lst", board.Path("DANGLING/files.bbs").c_str()), 0);
  board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n12/16/26 10:01 Sent FOO.ZIP\r\n");
  // The shared list is raised where it lies: a reader holding it open sees
  // the raise.
  int held = open(board.Path("SHARED/common.lst").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);

  RunResult run = board.Run();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, kFooEcho + " FOO.ZIP      [09] A nice file\n" + Report(2));
  EXPECT_EQ(board.Read("SHARED/common.lst"), "FOO.ZIP      [09] A nice file\r\nBAR.ZIP      [02] Another\r\n");
  EXPECT_EQ(ReadAll(held), "FOO.ZIP      [09] A nice file\r\nBAR.ZIP      [02] Another\r\n");
  close(held);
  EXPECT_EQ(LinkText(board, "ONE/files.bbs"), "../SHARED/common.lst");
  EXPECT_EQ(LinkText(board, "TWO/files.bbs"), board.Path("SHARED/common.lst"));
  EXPECT_EQ(LinkText(board, "DANGLING/files.bbs"), "../SHARED/gone.lst");
  EXPECT_EQ(board.List("SHARED"), std::vector<std::string>{"common.lst"});
  EXPECT_EQ(board.List("ONE"), std::vector<std::string>{"files.bbs"});
}

// A link planted as files.bak is never written through: a raise that keeps
// the line's length needs no files.bak and leaves it be; one that needs a
// copy stops the run before anything is written.
TEST_F(HostileInputTest, PlantedBackupLinkIsNotWrittenThrough) {
  if (kWindowsHost) GTEST_SKIP() << "symbolic links: Windows lets only privileged users make them";
  board.Write("victim.txt", "precious\r\n");
  ASSERT_EQ(symlink("../victim.txt", board.Path("AREA/files.bak").c_str()), 0);
  board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n");
  RunResult run = board.Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [08] A nice file\r\nBAR.ZIP      [02] Another\r\n");

  const std::string no_counter = "FOO.ZIP      A nice file\r\nBAR.ZIP      [02] Another\r\n";
  board.Write("AREA/files.bbs", no_counter);
  board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n12/16/26 10:05 Sent FOO.ZIP\r\n");
  run = board.Run();
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output, " FOO.ZIP      [01] A nice file\nRuntime error 005 at 0005:0011.\n");
  EXPECT_EQ(board.Read("victim.txt"), "precious\r\n");
  EXPECT_EQ(board.Read("AREA/files.bbs"), no_counter);
  EXPECT_EQ(LinkText(board, "AREA/files.bak"), "../victim.txt");
}

}  // namespace
