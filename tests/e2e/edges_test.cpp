// Sends that used to be lost at the edges of a run, each with exit status 0:
// settings that cannot count, a Ctrl-Z typed into the log, a stamp from the
// future. Each case is the board as it was found, then what the run does now,
// and that every send is counted once in the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_env.h"
#include "support/temp_board.h"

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

}  // namespace
