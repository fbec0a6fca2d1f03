// Paths as long as the host allows: a path the program builds (an area and
// its files.bbs, the program's directory and its files) is never cut to 255
// bytes, so it never names another file; and a path that was cut because the
// line it stands in ran past the 255 characters a line is read to is never
// used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_board.h"
#include "test_host.h"

namespace {

const std::string kList = "FOO.ZIP      [07] A nice file\r\n";
const std::string kRaised = "FOO.ZIP      [08] A nice file\r\n";
const std::string kLog = "12/16/26 10:00 Sent FOO.ZIP\r\n";

// A relative directory of `length` bytes, in parts of at most 100.
std::string LongDirectory(size_t length) {
  std::string path;
  while (path.size() < length) {
    if (!path.empty()) path += '/';
    size_t part = std::min<size_t>(100, length - path.size());
    path += std::string(part, 'd');
  }
  return path;
}

class LongPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kWindowsHost) GTEST_SKIP() << "the long paths tried are the POSIX host's";
  }
  TempBoard board;
};

// An area whose path with files.bbs passes 255 bytes: its own list is raised,
// not "files.bb" (what the first 255 bytes name) beside it.
TEST_F(LongPathsTest, AnAreaWhoseListPathPasses255Bytes) {
  const std::string area = board.dir() + "/" + LongDirectory(246 - board.dir().size() - 1);
  ASSERT_EQ(area.size(), 246u);
  const std::string relative = area.substr(board.dir().size() + 1);
  board.Write(relative + "/files.bbs", kList);
  board.Write(relative + "/files.bb", kList);
  board.WriteSettings();
  board.Write("areas.lst", area + "\r\n");
  board.Write("log.txt", kLog);
  RunResult run = board.Run();
  ASSERT_EQ(run.status, 0) << run.output << run.error;
  EXPECT_EQ(board.Read(relative + "/files.bbs"), kRaised);
  EXPECT_EQ(board.Read(relative + "/files.bb"), kList);
}

// A program directory (ZANDREL_HOME) of more than 255 bytes holds its own
// settings, stamp and record: not its parent's, and not one file for all.
TEST_F(LongPathsTest, AProgramDirectoryPast255Bytes) {
  for (size_t length : {size_t{247}, size_t{258}, size_t{600}}) {
    SCOPED_TRACE(length);
    TempBoard own;
    const std::string home = own.dir() + "/" + LongDirectory(length - own.dir().size() - 1);
    ASSERT_EQ(home.size(), length);
    const std::string relative = home.substr(own.dir().size() + 1);
    own.Write(relative + "/ZANDREL.CFG", "LOGFILE " + own.Path("log.txt") + "\r\nFLSEARCH " + own.Path("areas.lst") +
                                             "\r\nCOUNTER [00]\r\nSENDID Sent\r\n");
    own.Write("areas.lst", own.Path("AREA") + "\r\n");
    own.Write("AREA/files.bbs", kList);
    own.Write("log.txt", kLog);
    RunResult run = own.Run({{"ZANDREL_HOME", home}});
    ASSERT_EQ(run.status, 0) << run.output << run.error;
    EXPECT_EQ(own.Read("AREA/files.bbs"), kRaised);
    std::vector<std::string> names = own.List(relative);
    EXPECT_EQ(names, (std::vector<std::string>{"ZANDREL.CFG", "zandrel.lck", "zdlast.pos", "zdlast.run"}));
    EXPECT_EQ(own.Read(relative + "/zdlast.run").size(), 6u);
  }
}

// An area list line whose directory runs past the 255 characters a line is
// read to: the area is passed over, and said; the directory its first 255
// characters name is not touched.
TEST_F(LongPathsTest, AnAreaCutByTheLineIsPassedOver) {
  const std::string area = board.dir() + "/" + LongDirectory(300 - board.dir().size());
  const std::string relative = area.substr(board.dir().size() + 1);
  const std::string cut = area.substr(0, 255).substr(board.dir().size() + 1);
  board.Write(relative + "/files.bbs", kList);
  board.Write(cut + "/files.bbs", kList);
  board.Write("OTHER/files.bbs", kList);
  board.WriteSettings();
  board.Write("areas.lst", area + "\r\n" + board.Path("OTHER") + "\r\n");
  board.Write("log.txt", kLog);
  RunResult run = board.Run();
  ASSERT_EQ(run.status, 0) << run.output << run.error;
  EXPECT_EQ(board.Read(cut + "/files.bbs"), kList);
  EXPECT_EQ(board.Read(relative + "/files.bbs"), kList);
  EXPECT_EQ(board.Read("OTHER/files.bbs"), kRaised);
  EXPECT_NE(run.error.find("was passed over: its directory runs past the 255 characters"), std::string::npos)
      << run.error;
}

// A LOGFILE or FLSEARCH path cut by its settings line ends the run with 3,
// before anything is counted.
TEST_F(LongPathsTest, ASettingsPathCutByTheLineEndsTheRun) {
  const std::string log = board.dir() + "/" + LongDirectory(300 - board.dir().size()) + "/log.txt";
  struct Case {
    std::string settings;
    std::string report;
  } cases[] = {
      {"LOGFILE " + log + "\r\nFLSEARCH areas.lst\r\nCOUNTER [00]\r\nSENDID Sent\r\n",
       "Runtime error 003 at 0003:0001.\n"},
      {"LOGFILE log.txt\r\nFLSEARCH " + log + "\r\nCOUNTER [00]\r\nSENDID Sent\r\n",
       "Runtime error 003 at 0004:0001.\n"},
  };
  for (const Case& c : cases) {
    board.Write("ZANDREL.CFG", c.settings);
    board.Write("areas.lst", board.Path("AREA") + "\r\n");
    board.Write("AREA/files.bbs", kList);
    board.Write("log.txt", kLog);
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.output.find(c.report), std::string::npos) << run.output;
    EXPECT_NE(run.error.find("runs past the 255 characters a line of ZANDREL.CFG holds"), std::string::npos)
        << run.error;
    EXPECT_EQ(board.Read("AREA/files.bbs"), kList);
  }
}

}  // namespace
