#include "log/dsz_log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/transfer_log_test.h"
#include "support/transfer_verdict_print.h"

namespace {

// The counts of a line, up to the path: bytes, speed, throughput, errors,
// stoppages and block length, padded as the driver pads them.
const std::string kCounts = "  51200 19200 bps 1843 cps   0 errors     3 1024 ";

class DszLogTest : public TransferLogTest<ExamineDszLogLine> {};

// Lines as the driver's manual lays them out, each with what it gives: only
// a Z or S line whose fields all read names a file to count.
TEST_F(DszLogTest, Lines) {
  struct Case {
    std::string line;
    TransferVerdict verdict;
    std::string directory, file, name;
  } cases[] = {
      // Sends, with the path a board hands the driver.
      {"Z" + kCounts + "C:\\BBS\\FILES\\GAMES\\DOOM19S.ZIP -1", TransferVerdict::kSentFile, "C:\\BBS\\FILES\\GAMES\\",
       "DOOM19S.ZIP", "DOOM19S.ZIP"},
      {"S  203776 14400 bps 1618 cps   2 errors     0  128 C:\\BBS\\FILES\\UTIL\\PKZ204G.EXE 1177",
       TransferVerdict::kSentFile, "C:\\BBS\\FILES\\UTIL\\", "PKZ204G.EXE", "PKZ204G.EXE"},
      {"Z    1024 38400 bps 9999 cps   0 errors     0 1024 D:\\NEW\\tiny.txt -1", TransferVerdict::kSentFile,
       "D:\\NEW\\", "tiny.txt", "TINY.TXT"},
      {"Z" + kCounts + "/srv/bbs/files/games/doom19s.zip -1", TransferVerdict::kSentFile, "/srv/bbs/files/games/",
       "doom19s.zip", "DOOM19S.ZIP"},
      {"Z" + kCounts + "c:/bbs/files/Mixed\\Seps.Zip -1", TransferVerdict::kSentFile, "c:/bbs/files/Mixed\\",
       "Seps.Zip", "SEPS.ZIP"},
      {"Z" + kCounts + "DOOM19S.ZIP -1", TransferVerdict::kSentFile, "", "DOOM19S.ZIP", "DOOM19S.ZIP"},
      {"Z" + kCounts + "C:DOOM19S.ZIP -1", TransferVerdict::kSentFile, "C:", "DOOM19S.ZIP", "DOOM19S.ZIP"},
      {"Z" + kCounts + "C:\\BBS\\FILES\\GAMES\\DOOM19S.ZIP -1   ", TransferVerdict::kSentFile,
       "C:\\BBS\\FILES\\GAMES\\", "DOOM19S.ZIP", "DOOM19S.ZIP"},
      {"Z" + kCounts + "   C:\\X\\A.ZIP    -1", TransferVerdict::kSentFile, "C:\\X\\", "A.ZIP", "A.ZIP"},
      // A long name's blanks stay in the path; the name drops them, as a
      // list would never hold them.
      {"Z" + kCounts + "C:\\BBS\\My Games\\Big  File.zip -1", TransferVerdict::kSentFile, "C:\\BBS\\My Games\\",
       "Big  File.zip", "BIGFILE.ZIP"},
      // Sends that are not looked up.
      {"Z" + kCounts + "C:\\BBS\\FILES\\README -1", TransferVerdict::kNoName, "C:\\BBS\\FILES\\", "README", "README"},
      {"S" + kCounts + "C:\\BBS\\ART\\LOGO.GIF -1", TransferVerdict::kExcluded, "C:\\BBS\\ART\\", "LOGO.GIF",
       "LOGO.GIF"},
      {"Z" + kCounts + "C:\\BBS\\FILES\\ -1", TransferVerdict::kNoName, "C:\\BBS\\FILES\\", "", ""},
      // Receives and failures keep their path, but name nothing to count.
      {"R" + kCounts + "C:\\BBS\\UPLOAD\\NEWGAME.ZIP 1177", TransferVerdict::kNotSent, "C:\\BBS\\UPLOAD\\",
       "NEWGAME.ZIP", ""},
      {"E" + kCounts + "C:\\BBS\\FILES\\GAMES\\DOOM19S.ZIP -1", TransferVerdict::kFailed, "C:\\BBS\\FILES\\GAMES\\",
       "DOOM19S.ZIP", ""},
      {"L" + kCounts + "C:\\BBS\\FILES\\GAMES\\DOOM19S.ZIP -1", TransferVerdict::kFailed, "C:\\BBS\\FILES\\GAMES\\",
       "DOOM19S.ZIP", ""},
      // Letters the manual lists for no send.
      {"z" + kCounts + "C:\\BBS\\UPLOAD\\NEWGAME.ZIP -1", TransferVerdict::kNotSent, "C:\\BBS\\UPLOAD\\", "NEWGAME.ZIP",
       ""},
      {"s" + kCounts + "C:\\BBS\\FILES\\A.ZIP -1", TransferVerdict::kNotSent, "C:\\BBS\\FILES\\", "A.ZIP", ""},
      {"H" + kCounts + "C:\\BBS\\FILES\\A.ZIP -1", TransferVerdict::kNotSent, "C:\\BBS\\FILES\\", "A.ZIP", ""},
      // Not a line of the driver's log.
      {"", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z ", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z" + kCounts, TransferVerdict::kNotTransfer, "", "", ""},
      {"Z" + kCounts + "-1", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z" + kCounts + "C:\\BBS\\FILES\\A.ZIP", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z" + kCounts + "C:\\BBS\\FILES\\A.ZIP 11x7", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z" + kCounts + "C:\\BBS\\FILES\\A.ZIP --1", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z  51200 19200 BPS 1843 cps   0 errors     3 1024 C:\\A.ZIP -1", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z  51200 19200 bps 1843 cps   0 error     3 1024 C:\\A.ZIP -1", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z  51,200 19200 bps 1843 cps   0 errors     3 1024 C:\\A.ZIP -1", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z  51200 19200 bps 1843 cps   0 errors 1024 C:\\A.ZIP -1", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z  51200 19200 bps 1843 cps   0 errors     3 C:\\A.ZIP -1", TransferVerdict::kNotTransfer, "", "", ""},
      {"Z\t51200 19200 bps 1843 cps   0 errors     3 1024 C:\\A.ZIP -1", TransferVerdict::kNotTransfer, "", "", ""},
      {"ZZ" + kCounts + "C:\\A.ZIP -1", TransferVerdict::kNotTransfer, "", "", ""},
      {"1" + kCounts + "C:\\A.ZIP -1", TransferVerdict::kNotTransfer, "", "", ""},
      {" Z" + kCounts + "C:\\A.ZIP -1", TransferVerdict::kNotTransfer, "", "", ""},
      {"12/16/26 21:05 Node 1: Sent DOOM19S.ZIP", TransferVerdict::kNotTransfer, "", "", ""},
      {"E Carrier lost", TransferVerdict::kNotTransfer, "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Examine(c.line), c.verdict) << c.line;
    // Only a send's path is split.
    bool send = IsCompletedSend(c.verdict);
    EXPECT_EQ(std::string(entry_.path), c.directory + c.file) << c.line;
    EXPECT_EQ(std::string(entry_.directory), send ? c.directory : "") << c.line;
    EXPECT_EQ(std::string(entry_.file), send ? c.file : "") << c.line;
    EXPECT_EQ(std::string(entry_.name.View()), c.name) << c.line;
  }
}

// A line over 255 characters is handed over cut: what was read of it ends in
// the path, which would name another file (here one whose name is listed).
TEST_F(DszLogTest, CutLinesNameNoFile) {
  std::string front = "Z" + kCounts + "C:\\BBS\\";
  std::string directory = "C:\\BBS\\" + std::string(255 - front.size() - 1 - 11, 'D') + "\\";
  std::string whole = "Z" + kCounts + directory + "DOOM19S.ZIP.OLD -1";
  ASSERT_GT(whole.size(), 255u);
  std::string head = whole.substr(0, 255);
  ASSERT_EQ(head.substr(head.size() - 11), "DOOM19S.ZIP");

  EXPECT_EQ(Examine(head, true), TransferVerdict::kCutShort);
  EXPECT_TRUE(entry_.path.empty());
  EXPECT_TRUE(entry_.name.Empty());
  // Not told it was cut, the head reads as no line of the log: its last
  // field is no serial number.
  EXPECT_EQ(Examine(head), TransferVerdict::kNotTransfer);
  // Whole, it is the send of another file.
  EXPECT_EQ(Examine(whole), TransferVerdict::kSentFile);
  EXPECT_EQ(std::string(entry_.file), "DOOM19S.ZIP.OLD");
}

TEST_F(DszLogTest, CutLinesStillTellReceivesAndFailures) {
  std::string tail = "C:\\BBS\\UPLOAD\\" + std::string(240, 'X');
  struct Case {
    char code;
    TransferVerdict verdict;
  } cases[] = {
      {'Z', TransferVerdict::kCutShort}, {'S', TransferVerdict::kCutShort}, {'R', TransferVerdict::kNotSent},
      {'E', TransferVerdict::kFailed},   {'L', TransferVerdict::kFailed},   {'z', TransferVerdict::kNotSent},
  };
  for (const auto& c : cases) {
    std::string head = (c.code + kCounts + tail).substr(0, 255);
    EXPECT_EQ(Examine(head, true), c.verdict) << c.code;
    EXPECT_TRUE(entry_.path.empty()) << c.code;
  }
  EXPECT_EQ(Examine(std::string(255, 'x'), true), TransferVerdict::kNotTransfer);
  EXPECT_EQ(Examine("Z  51200 19200 bps 1843 cp", true), TransferVerdict::kNotTransfer);
}

TEST_F(DszLogTest, ALineOfExactly255CharactersIsWhole) {
  std::string front = "Z" + kCounts + "C:\\";
  std::string line = front + std::string(255 - front.size() - 12, 'D') + "\\FILE.ZIP -1";
  ASSERT_EQ(line.size(), 255u);
  EXPECT_EQ(Examine(line), TransferVerdict::kSentFile);
  EXPECT_EQ(std::string(entry_.name.View()), "FILE.ZIP");
}

// The entry is one the caller keeps from line to line: nothing of a send
// may stay in it for the next line.
TEST_F(DszLogTest, NothingOfALineStaysForTheNext) {
  ASSERT_EQ(Examine("Z" + kCounts + "C:\\FILES\\A.ZIP -1"), TransferVerdict::kSentFile);
  EXPECT_EQ(Examine("garbage"), TransferVerdict::kNotTransfer);
  EXPECT_TRUE(entry_.path.empty());
  EXPECT_TRUE(entry_.directory.empty());
  EXPECT_TRUE(entry_.file.empty());
  EXPECT_TRUE(entry_.name.Empty());
  ASSERT_EQ(Examine("Z" + kCounts + "C:\\FILES\\A.ZIP -1"), TransferVerdict::kSentFile);
  EXPECT_EQ(Examine("R" + kCounts + "C:\\UP\\B.ZIP -1"), TransferVerdict::kNotSent);
  EXPECT_TRUE(entry_.name.Empty());
}

// The name is the one the board's own log gives for the same word.
TEST_F(DszLogTest, NamesAreCleanedAsTheBoardLogsAre) {
  struct Case {
    std::string file, name;
  } cases[] = {
      {"my_game.zip", "MY_GAME.ZIP"},
      {"\"ODD\",NAME.ZIP", "ODDNAME.ZIP"},
      {"\x84\x94.zip", "\x8E\x99.ZIP"},
      {"A.TAR.GZ", "A.TAR.GZ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Examine("Z" + kCounts + "C:\\FILES\\" + c.file + " -1"), TransferVerdict::kSentFile) << c.file;
    EXPECT_EQ(std::string(entry_.name.View()), c.name) << c.file;
  }
}

}  // namespace
