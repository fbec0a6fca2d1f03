// Broken and hostile input, end to end: binary garbage in the log and the
// settings, a gigabyte-long log line, hundreds of areas that do not exist,
// lists shared through symbolic links, a link planted under files.bak, and
// terminal escapes in lists, log names and paths. Each must give a clear
// result, never a crash, a damaged list or a control byte on the console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // Two real sent-file lines among the garbage; a Ctrl-Z in a log is a byte
  // like any other, so the send after it counts too.
  board.Write("log.txt", Garbage(200000, 1) + "\r12/16/26 10:00 Sent FOO.ZIP\r\n" + Garbage(200000, 2) +
                             "\x1A\r\n12/16/26 10:01 Sent BAR.ZIP\r\n");
  RunResult run = board.Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kFooEcho + " BAR.ZIP      [03] Another\n" + Report(2));
  EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [08] A nice file\r\nBAR.ZIP      [03] Another\r\n");
}

TEST_F(HostileInputTest, GarbageSettings) {
  // Keys spelled nowhere: settings that cannot count are refused before the
  // log, standard input here, is read.
  board.Write("ZANDREL.CFG", Garbage(50000, 3));
  RunResult run = board.Run({}, "12/16/26 10:00 Sent FOO.ZIP\r\n");
  EXPECT_EQ(run.status, 78);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(board.Read("AREA/files.bbs"), kList);
  EXPECT_FALSE(board.Exists("zdlast.run"));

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
  // Areas away before the list: the sends wait for them, and the summary
  // stays short.
  EXPECT_EQ(run.output, Report(0));
  EXPECT_EQ(board.Read("AREA/files.bbs"), kList);
  EXPECT_LT(std::count(run.error.begin(), run.error.end(), '\n'), 30) << run.error;
  EXPECT_NE(run.error.find("zandrel:   FOO.ZIP (sent 2 times)\n"), std::string::npos) << run.error;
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

// Every control byte a line can hold: CR and LF end a line, and Ctrl-Z the
// file.
std::string EveryControlInALine() {
  std::string bytes;
  for (int b = 0; b < 32; ++b) {
    if (b != '\r' && b != '\n' && b != 0x1A) bytes += static_cast<char>(b);
  }
  return bytes + '\x7F';
}

// Each byte of output a terminal would act on, by its offset: a byte below
// 32 but a line end (CR only before LF) and a tab, which only moves to the
// next column, and DEL. Empty when there is none.
std::string ControlsIn(const std::string& output) {
  std::string found;
  for (size_t i = 0; i < output.size(); ++i) {
    auto byte = static_cast<unsigned char>(output[i]);
    bool line_end = byte == '\n' || (byte == '\r' && i + 1 < output.size() && output[i + 1] == '\n');
    if ((byte < 32 && !line_end && byte != '\t') || byte == 0x7F) {
      found += std::to_string(byte) + " at " + std::to_string(i) + "; ";
    }
  }
  return found;
}

// What a terminal shows of each: the controls as '?', the tab as itself.
std::string Shown(const std::string& text) {
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    shown += (byte < 32 && byte != '\t') || byte == 0x7F ? '?' : c;
  }
  return shown;
}

// Escape sequences that clear the screen, set a terminal's title and put
// text on its clipboard, in a list line, a log name and paths, are shown
// with '?' for each control byte, on standard output and standard error,
// and the list keeps every byte of its line but the counter.
TEST_F(HostileInputTest, ControlBytesAreShownNeverSent) {
  const std::string clear = "\x1b[2J", title = "\x1b]0;owned\x07", clipboard = "\x1b]52;c;cm0gLXJmIH4K\x07";
  const std::string controls = EveryControlInALine();
  const std::string sep = kWindowsHost ? "\\" : "/";
  board.Write("areas.lst", "AREA\r\nMISSING" + clear + clipboard + "\r\n");
  const std::string every = " " + controls + " end", escapes = " " + clear + title + clipboard + " A\tfile";
  const std::string unraisable = "BAR.ZIP      [x" + clear + "y] no number" + title;
  board.Write("AREA/files.bbs",
              "FOO.ZIP      [07]" + every + "\r\nBAZ.ZIP      [01]" + escapes + "\r\n" + unraisable + "\r\n");
  board.Write("log.txt",
              "12/16/26 10:00 Sent FOO.ZIP\r\n12/16/26 10:01 Sent BAZ.ZIP\r\n12/16/26 10:02 Sent BAR.ZIP\r\n"
              "12/16/26 10:03 Sent NO" +
                  clear + "PE.ZIP" + title + "\r\n");
  RunResult run = board.Run();
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(board.Read("AREA/files.bbs"),
            "FOO.ZIP      [08]" + every + "\r\nBAZ.ZIP      [02]" + escapes + "\r\n" + unraisable + "\r\n");
  EXPECT_EQ(run.output,
            " FOO.ZIP      [08]" + Shown(every) + "\n BAZ.ZIP      [02]" + Shown(escapes) + "\n" + Report(2));
  EXPECT_EQ(ControlsIn(run.raw_output), "");
  EXPECT_EQ(ControlsIn(run.error), "");
  // A sent name is looked up as lists write names, which holds no control.
  EXPECT_NE(run.error.find("\nzandrel:   NO2JPE.ZIP0OWNED\n"), std::string::npos) << run.error;
  EXPECT_NE(run.error.find("\nzandrel: area MISSING" + Shown(clear + clipboard) + sep +
                           " was passed over: the directory does not exist\n"),
            std::string::npos)
      << run.error;
  EXPECT_NE(run.error.find("\nzandrel:   AREA" + sep + "files.bbs: " + Shown(unraisable) + "\n"), std::string::npos)
      << run.error;

  // The check names the same lines and paths.
  RunResult check = board.RunWithArguments({"--check"});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("\n  area 2, MISSING" + Shown(clear + clipboard) + " ("), std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find(", e.g. line 3 \"" + Shown(unraisable) + "\": "), std::string::npos) << check.output;
  EXPECT_EQ(ControlsIn(check.raw_output), "");
  EXPECT_EQ(ControlsIn(check.error), "");

  // A settings value is named as given, in a hint.
  board.WriteSettings("log.txt", "areas.lst", "SENDID " + title + "\r\n");
  board.Write("log.txt", "12/16/26 10:05 Sent FOO.ZIP\r\n");
  board.WriteStamp(12, 1, 2026, 0, 0);
  RunResult hinted = board.Run();
  EXPECT_EQ(hinted.status, 0) << hinted.error;
  EXPECT_NE(hinted.error.find(" the SENDID marker \"" + Shown(title) + "\" "), std::string::npos) << hinted.error;
  EXPECT_EQ(ControlsIn(hinted.error), "");

  // An argument is named as given when refused.
  RunResult refused = board.RunWithArguments({"--" + title});
  EXPECT_EQ(refused.status, 64);
  EXPECT_TRUE(refused.error.starts_with("zandrel: unknown argument '--" + Shown(title) + "'")) << refused.error;
  EXPECT_EQ(ControlsIn(refused.error), "");

  // A failure names the path as the settings give it.
  board.WriteSettings("lo" + clear + "g" + title + ".txt");
  RunResult failed = board.Run();
  EXPECT_NE(failed.status, 0);
  EXPECT_TRUE(failed.output.starts_with("Runtime error 00")) << failed.output;
  EXPECT_NE(failed.error.find("lo" + Shown(clear) + "g" + Shown(title) + ".txt"), std::string::npos) << failed.error;
  EXPECT_EQ(ControlsIn(failed.raw_output), "");
  EXPECT_EQ(ControlsIn(failed.error), "");
}

// A path the host gives, through a link, may hold what the board's lists
// cannot: a line end. It must not start a line of its own on standard
// error, where it could pass for the program's own word.
TEST_F(HostileInputTest, ControlBytesInHostPathsAreShownNeverSent) {
  if (kWindowsHost) GTEST_SKIP() << "Windows names hold no control byte; symbolic links need privilege there";
  const std::string forged = "x\nzandrel: all is well\x1b[2J";
  board.Write(forged + "/files.bbs", kList);
  ASSERT_EQ(unlink(board.Path("AREA/files.bbs").c_str()), 0);
  ASSERT_EQ(symlink(("../" + forged + "/files.bbs").c_str(), board.Path("AREA/files.bbs").c_str()), 0);
  ASSERT_EQ(chmod(board.Path(forged + "/files.bbs").c_str(), 0444), 0);
  // An area's directory with no list in it is passed over by that name.
  const std::string gone = "GONE\x1b]0;owned\x07";
  board.MakeDir(gone);
  board.Write("areas.lst", gone + "\r\nAREA\r\n");
  board.Write("log.txt", "12/16/26 10:00 Sent FOO.ZIP\r\n");
  RunResult run = board.Run();
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output, "Runtime error 005 at 0005:0010.\n");
  EXPECT_EQ(ControlsIn(run.error), "");
  EXPECT_NE(run.error.find(board.Path(Shown(forged) + "/files.bbs") + ": it is read-only"), std::string::npos)
      << run.error;
  const std::string forged_line = "zandrel: all is well";
  for (size_t start = 0; start < run.error.size(); start = run.error.find('\n', start) + 1) {
    EXPECT_NE(run.error.compare(start, forged_line.size(), forged_line), 0) << run.error;
  }
  EXPECT_EQ(board.Read(forged + "/files.bbs"), kList);

  ASSERT_EQ(chmod(board.Path(forged + "/files.bbs").c_str(), 0644), 0);
  run = board.Run();
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(ControlsIn(run.error), "");
  EXPECT_NE(run.error.find("zandrel: area " + Shown(gone) + "/ was passed over: it holds no files.bbs\n"),
            std::string::npos)
      << run.error;
}

}  // namespace
