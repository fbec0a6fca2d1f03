// Boards that keep more than one log: a log per node, the protocol driver's
// log (DSZLOG) and the FTP server's transfer log (xferlog), named by EXTRALOG
// lines besides LOGFILE, each counted from its own place; a board with one
// log keeps what it had, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_board.h"
#include "test_host.h"

namespace {

const std::string kDszCounts = "  51200 19200 bps 1843 cps   0 errors     3 1024 ";

std::string DszLine(char code, const std::string& path) { return std::string(1, code) + kDszCounts + path + " -1\r\n"; }

std::string XferLine(const std::string& when, const std::string& path, char direction = 'o', char status = 'c') {
  return when + " 12 dialup7.example.net 1487360 " + path + " b _ " + direction + " a guest ftp 0 * " + status + "\r\n";
}

// Two areas, GAMES and UTILS, each listing SAME.ZIP and a file of its own.
void WriteAreas(const TempBoard& board) {
  board.Write("areas.lst", "GAMES\r\nUTILS\r\n");
  board.Write("GAMES/files.bbs", "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [00] A game\r\n");
  board.Write("UTILS/files.bbs", "SAME.ZIP     [00] The utility\r\nPKZ.EXE      [00] A packer\r\n");
}

const std::string kSettings = "LOGFILE node1.log\r\nFLSEARCH areas.lst\r\nCOUNTER [00]\r\nSENDID Sent\r\n";

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A first run counts every log whole, each in its format, and says per log
// what it found; the next counts only what each log gained.
TEST(SeveralLogsTest, EachLogInItsFormatFromItsOwnPlace) {
  TempBoard board;
  WriteAreas(board);
  board.Write("ZANDREL.CFG", kSettings +
                                 "EXTRALOG node2.log\r\n"
                                 "EXTRALOG dsz2.log dszlog\r\n"
                                 "EXTRALOG xferlog XFERLOG\r\n");
  board.Write("node1.log", "12/16/26 10:00 Node 1: Sent DOOM.ZIP\r\n12/16/26 10:01 Node 1: Logoff\r\n");
  board.Write("node2.log", "12/16/26 10:02 Node 2: Sent PKZ.EXE\r\n");
  board.Write("dsz2.log", DszLine('Z', "C:\\BBS\\DL\\DOOM.ZIP") + DszLine('R', "C:\\BBS\\UP\\NEW.ZIP") +
                              DszLine('E', "C:\\BBS\\DL\\PKZ.EXE") + DszLine('S', "C:\\BBS\\DL\\PKZ.EXE"));
  board.Write("xferlog", XferLine("Wed Dec 16 21:05:04 2026", "/srv/ftp/DOOM.ZIP") +
                             XferLine("Wed Dec 16 21:06:04 2026", "/srv/ftp/DOOM.ZIP", 'o', 'i') +
                             XferLine("Wed Dec 16 21:07:04 2026", "/srv/ftp/incoming/X.ZIP", 'i'));
  RunResult first = board.Run();
  ASSERT_EQ(first.status, 0) << first.error;
  EXPECT_EQ(board.Read("GAMES/files.bbs"), "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [03] A game\r\n");
  EXPECT_EQ(board.Read("UTILS/files.bbs"), "SAME.ZIP     [00] The utility\r\nPKZ.EXE      [02] A packer\r\n");
  EXPECT_TRUE(Holds(first.output, " 5 Files Updated ....")) << first.output;
  EXPECT_TRUE(Holds(first.error, "zandrel: log 1 of 4, node1.log: 2 lines examined; 1 send found, 1 counted\n"))
      << first.error;
  EXPECT_TRUE(Holds(first.error, "zandrel: log 2 of 4, node2.log: 1 line examined; 1 send found, 1 counted\n"));
  EXPECT_TRUE(Holds(first.error,
                    "zandrel: log 3 of 4, dsz2.log (DSZLOG): 4 lines examined; 2 sends found, 2 counted; "
                    "1 send failed or broken off, 1 transfer not a send (a file received or deleted)\n"))
      << first.error;
  EXPECT_TRUE(Holds(first.error,
                    "zandrel: log 4 of 4, xferlog (XFERLOG): 3 lines examined; 1 send found, 1 counted; "
                    "1 send failed or broken off, 1 transfer not a send (a file received or deleted)\n"))
      << first.error;
  EXPECT_EQ(board.Read("zdlast.pos").substr(0, 19), "ZANDREL PROGRESS 4\n");

  // Each log gains a send: each is counted once.
  board.Write("node2.log", board.Read("node2.log") + "12/16/26 22:00 Node 2: Sent DOOM.ZIP\r\n");
  board.Write("dsz2.log", board.Read("dsz2.log") + DszLine('Z', "C:\\BBS\\DL\\DOOM.ZIP"));
  board.Write("xferlog", board.Read("xferlog") + XferLine("Wed Dec 16 23:05:04 2026", "/srv/ftp/PKZ.EXE"));
  RunResult second = board.Run();
  ASSERT_EQ(second.status, 0) << second.error;
  EXPECT_EQ(board.Read("GAMES/files.bbs"), "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [05] A game\r\n");
  EXPECT_EQ(board.Read("UTILS/files.bbs"), "SAME.ZIP     [00] The utility\r\nPKZ.EXE      [03] A packer\r\n");
  EXPECT_TRUE(Holds(second.error, "zandrel: log 1 of 4, node1.log: 0 lines examined; no send found\n")) << second.error;
}

// A board with one log: no per-log lines, and the record in the form it had.
TEST(SeveralLogsTest, OneLogKeepsItsOutputAndItsRecord) {
  TempBoard board;
  WriteAreas(board);
  board.Write("ZANDREL.CFG", kSettings);
  board.Write("node1.log", "12/16/26 10:00 Node 1: Sent DOOM.ZIP\r\n");
  RunResult run = board.Run();
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_FALSE(Holds(run.error, "log 1 of")) << run.error;
  EXPECT_EQ(board.Read("zdlast.pos").substr(0, 19), "ZANDREL PROGRESS 3\n");
}

// LOGFORMAT sets LOGFILE's own format; a non-default format is reported as
// several logs are.
TEST(SeveralLogsTest, LogFormatSetsLogFilesFormat) {
  TempBoard board;
  WriteAreas(board);
  board.Write("ZANDREL.CFG", kSettings + "LOGFORMAT XferLog\r\n");
  board.Write("node1.log", XferLine("Wed Dec 16 21:05:04 2026", "/srv/ftp/DOOM.ZIP"));
  RunResult run = board.Run();
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(board.Read("GAMES/files.bbs"), "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [01] A game\r\n");
  EXPECT_TRUE(Holds(run.error, "zandrel: log 1 of 1, node1.log (XFERLOG): 1 line examined; 1 send found, 1 counted\n"))
      << run.error;
  EXPECT_EQ(board.Read("zdlast.pos").substr(0, 19), "ZANDREL PROGRESS 3\n");
}

// A format word that names no format refuses the run before any log is read:
// nothing is counted, kept or stamped.
TEST(SeveralLogsTest, AnUnknownFormatRefusesTheRun) {
  for (std::string line : {"EXTRALOG dsz2.log ZMODEM\r\n", "LOGFORMAT ZMODEM\r\n"}) {
    SCOPED_TRACE(line);
    TempBoard board;
    WriteAreas(board);
    board.Write("ZANDREL.CFG", kSettings + line);
    board.Write("node1.log", "12/16/26 10:00 Node 1: Sent DOOM.ZIP\r\n");
    board.Write("dsz2.log", DszLine('Z', "C:\\BBS\\DL\\DOOM.ZIP"));
    board.WriteStamp(12, 1, 2026, 0, 0);
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 78) << run.error;
    EXPECT_TRUE(Holds(run.error, "ZMODEM")) << run.error;
    EXPECT_TRUE(Holds(run.error, "BBS, DSZLOG or XFERLOG")) << run.error;
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(board.Exists("zdlast.pos"));
    EXPECT_EQ(board.Read("zdlast.run"), StampBytes(12, 1, 2026, 0, 0));
    EXPECT_EQ(board.Read("GAMES/files.bbs"), "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [00] A game\r\n");
  }
}

// A second LOGFILE line replaces the first, as it always did: the first log
// is not read, and the run's output is as it was.
TEST(SeveralLogsTest, ASecondLogFileReplacesTheFirst) {
  TempBoard board;
  WriteAreas(board);
  board.Write("ZANDREL.CFG", kSettings + "LOGFILE node2.log\r\n");
  board.Write("node1.log", "12/16/26 10:00 Node 1: Sent DOOM.ZIP\r\n");
  board.Write("node2.log", "12/16/26 10:00 Node 2: Sent PKZ.EXE\r\n");
  RunResult run = board.Run();
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(board.Read("GAMES/files.bbs"), "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [00] A game\r\n");
  EXPECT_EQ(board.Read("UTILS/files.bbs"), "SAME.ZIP     [00] The utility\r\nPKZ.EXE      [01] A packer\r\n");
  // --check says so, and names the key that adds a log.
  RunResult check = board.RunWithArguments({"--check"});
  EXPECT_TRUE(Holds(check.output,
                    "line 5: LOGFILE is set again; this later line wins (EXTRALOG names a log to read besides it)"))
      << check.output;
}

// A protocol driver's log added to a board that has counted before: its
// lines carry no date, so what it holds cannot be told from what the board's
// own log counted already. It is passed over, the dry run says so first, and
// the sends it logs from then on are counted once.
TEST(SeveralLogsTest, ADatelessLogAddedToABoardThatHasCounted) {
  TempBoard board;
  WriteAreas(board);
  board.Write("ZANDREL.CFG", kSettings);
  board.Write("node1.log", "12/16/26 10:00 Node 1: Sent DOOM.ZIP\r\n");
  ASSERT_EQ(board.Run().status, 0);
  const std::string games = board.Read("GAMES/files.bbs");

  board.Write("ZANDREL.CFG", kSettings + "EXTRALOG dsz2.log DSZLOG\r\n");
  board.Write("dsz2.log", DszLine('Z', "DOOM.ZIP") + DszLine('Z', "DOOM.ZIP"));
  const std::string kSaid =
      "zandrel: dsz2.log (DSZLOG) has no place in the record: its lines carry no date to tell the sends logged "
      "since the last run, so the 2 lines it holds are passed over as counted before, and the sends it logs from now "
      "on are counted\n";
  RunResult dry = board.RunWithArguments({"--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.error;
  EXPECT_TRUE(Holds(dry.error, kSaid)) << dry.error;
  EXPECT_TRUE(Holds(dry.output, " Dry run: 0 Files would be Updated")) << dry.output;

  RunResult run = board.Run();
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_TRUE(Holds(run.error, kSaid)) << run.error;
  EXPECT_EQ(board.Read("GAMES/files.bbs"), games);

  board.Write("dsz2.log", board.Read("dsz2.log") + DszLine('S', "DOOM.ZIP"));
  RunResult then = board.Run();
  ASSERT_EQ(then.status, 0) << then.error;
  EXPECT_FALSE(Holds(then.error, "has no place")) << then.error;
  EXPECT_EQ(board.Read("GAMES/files.bbs"), "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [02] A game\r\n");
}

// A path in a log line finds its own area first, however it is spelled: two
// areas listing SAME.ZIP are counted apart. A directory no area names leaves
// the name to be looked up as ever, in the first area that lists it.
TEST(SeveralLogsTest, APathFindsItsOwnArea) {
  TempBoard board;
  board.Write("areas.lst", "Q:\\BBS\\GAMES\r\nQ:\\BBS\\UTILS\r\n");
  board.Write("BBS/GAMES/files.bbs", "SAME.ZIP     [00] The games one\r\n");
  board.Write("BBS/UTILS/files.bbs", "SAME.ZIP     [00] The utility\r\n");
  board.Write("ZANDREL.CFG", kSettings +
                                 "EXTRALOG dsz2.log DSZLOG\r\n"
                                 "EXTRALOG xferlog XFERLOG\r\n");
  board.Write("node1.log",
              "12/16/26 10:00 Node 1: Sent q:/bbs/utils/same.zip\r\n"
              "12/16/26 10:01 Node 1: Sent SAME.ZIP\r\n");
  board.Write("dsz2.log", DszLine('Z', "Q:\\BBS\\UTILS\\SAME.ZIP") + DszLine('Z', "Q:\\BBS\\ELSEWHERE\\SAME.ZIP"));
  board.Write("xferlog", XferLine("Wed Dec 16 21:05:04 2026", board.Path("bbs/utils") + "/SAME.ZIP") +
                             XferLine("Wed Dec 16 21:06:04 2026", board.Path("BBS/UTILS/SAME.ZIP")));
  RunResult run = board.Run({{"ZANDREL_DRIVE_Q", board.dir()}});
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(board.Read("BBS/GAMES/files.bbs"), "SAME.ZIP     [02] The games one\r\n");
  EXPECT_EQ(board.Read("BBS/UTILS/files.bbs"), "SAME.ZIP     [04] The utility\r\n");
}

// A record of a board with one log, then a log added: LOGFILE goes on from
// its place (nothing counted twice), the new log's lines after the stamp are
// counted, and a board that drops the log again keeps LOGFILE's place and the
// record's first form.
TEST(SeveralLogsTest, LogsAddedAndRemovedKeepLogFilesPlace) {
  TempBoard board;
  WriteAreas(board);
  board.Write("ZANDREL.CFG", kSettings);
  board.Write("node1.log", "12/16/26 10:00 Node 1: Sent DOOM.ZIP\r\n");
  ASSERT_EQ(board.Run().status, 0);
  board.Write("node1.log", board.Read("node1.log") + "12/16/26 10:00 Node 1: Sent DOOM.ZIP\r\n");
  board.Write("ZANDREL.CFG", kSettings + "EXTRALOG node2.log\r\n");
  board.Write("node2.log", "12/15/26 10:00 Node 2: Sent DOOM.ZIP\r\n12/17/26 10:00 Node 2: Sent PKZ.EXE\r\n");
  board.WriteStamp(12, 16, 2026, 12, 0);
  RunResult added = board.Run();
  ASSERT_EQ(added.status, 0) << added.error;
  EXPECT_EQ(board.Read("GAMES/files.bbs"), "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [02] A game\r\n");
  EXPECT_EQ(board.Read("UTILS/files.bbs"), "SAME.ZIP     [00] The utility\r\nPKZ.EXE      [01] A packer\r\n");

  board.Write("ZANDREL.CFG", kSettings);
  board.Write("node1.log", board.Read("node1.log") + "12/18/26 10:00 Node 1: Sent DOOM.ZIP\r\n");
  RunResult dropped = board.Run();
  ASSERT_EQ(dropped.status, 0) << dropped.error;
  EXPECT_EQ(board.Read("GAMES/files.bbs"), "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [03] A game\r\n");
  EXPECT_EQ(board.Read("zdlast.pos").substr(0, 19), "ZANDREL PROGRESS 3\n");
}

// A send whose own area is away is kept with its directory: once the area is
// back it is counted there, not in an earlier area listing the same name.
TEST(SeveralLogsTest, ASendKeptForItsAwayAreaIsCountedThereOnceBack) {
  TempBoard board;
  WriteAreas(board);
  const std::string utils = board.Read("UTILS/files.bbs");
  std::filesystem::rename(board.Path("UTILS"), board.Path("UTILS.away"));
  board.Write("ZANDREL.CFG", kSettings + "EXTRALOG dsz2.log DSZLOG\r\n");
  board.Write("node1.log", "12/16/26 10:00 Node 1: Logon\r\n");
  board.Write("dsz2.log", DszLine('Z', "UTILS\\SAME.ZIP"));
  RunResult away = board.Run();
  ASSERT_EQ(away.status, 0) << away.error;
  EXPECT_TRUE(Holds(away.error, "1 kept for an area that is away")) << away.error;
  EXPECT_EQ(board.Read("GAMES/files.bbs"), "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [00] A game\r\n");

  std::filesystem::rename(board.Path("UTILS.away"), board.Path("UTILS"));
  RunResult back = board.Run();
  ASSERT_EQ(back.status, 0) << back.error;
  EXPECT_EQ(board.Read("GAMES/files.bbs"), "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [00] A game\r\n");
  EXPECT_EQ(board.Read("UTILS/files.bbs"), "SAME.ZIP     [01] The utility\r\nPKZ.EXE      [00] A packer\r\n");
}

// A node's log that is not there yet is passed over with a note, the others
// counted; --check reads each log in its format and names the one missing.
TEST(SeveralLogsTest, ALogNotThereAndTheCheckOfEachLog) {
  TempBoard board;
  WriteAreas(board);
  board.Write("ZANDREL.CFG", kSettings + "EXTRALOG node9.log\r\nEXTRALOG dsz2.log DSZLOG\r\n");
  board.Write("node1.log", "12/16/26 10:00 Node 1: Sent DOOM.ZIP\r\n");
  board.Write("dsz2.log", DszLine('Z', "C:\\BBS\\DOOM.ZIP") + DszLine('R', "C:\\UP\\NEW.ZIP") +
                              DszLine('S', "C:\\BBS\\NOWHERE.ZIP"));
  RunResult check = board.RunWithArguments({"--check"});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_TRUE(Holds(check.output, "log 1 of 3: node1.log")) << check.output;
  EXPECT_TRUE(Holds(check.output, "log 2 of 3: node9.log")) << check.output;
  EXPECT_TRUE(Holds(check.output, "  not there: a run passes it over")) << check.output;
  EXPECT_TRUE(Holds(check.output, "log 3 of 3 (DSZLOG): dsz2.log")) << check.output;
  EXPECT_TRUE(
      Holds(check.output, "  3 read as transfers: 2 completed sends, 2 naming a file to count; 1 transfer not a send"))
      << check.output;
  EXPECT_TRUE(Holds(check.output, "in none: NOWHERE.ZIP")) << check.output;

  RunResult run = board.Run();
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_TRUE(Holds(run.error, "zandrel: node9.log is not there")) << run.error;
  EXPECT_EQ(board.Read("GAMES/files.bbs"), "SAME.ZIP     [00] The games one\r\nDOOM.ZIP     [02] A game\r\n");

  // Once there, it is read: on this board that has counted, from the stamp.
  board.Write("node9.log", "12/16/26 10:00 Node 9: Sent DOOM.ZIP\r\n12/31/77 10:00 Node 9: Sent PKZ.EXE\r\n");
  RunResult then = board.Run();
  ASSERT_EQ(then.status, 0) << then.error;
  EXPECT_EQ(board.Read("UTILS/files.bbs"), "SAME.ZIP     [00] The utility\r\nPKZ.EXE      [01] A packer\r\n");
}

}  // namespace
