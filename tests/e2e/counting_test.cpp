// The built program counting sent files on small boards: exact bytes of every
// file list afterwards, the lines echoed, and the closing report's count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_board.h"

namespace {

// A board whose areas live under C:\BBS, with the log's sent-file lines
// stamped a minute apart on 12/16/26.
class CountingTest : public ::testing::Test {
 protected:
  void SetUp() override { board.WriteSettings("log.txt", "areas.lst", "NOCOUNT GIF\r\nNOCOUNT ex?\r\n"); }

  void SetAreas(const std::vector<std::string>& areas) {
    std::string text;
    for (const auto& area : areas) text += "C:\\BBS\\" + area + "\r\n";
    board.Write("areas.lst", text);
  }
  void WriteList(const std::string& area, const std::string& bytes) {
    board.Write("BBS/" + area + "/files.bbs", bytes);
  }
  std::string ReadList(const std::string& area) { return board.Read("BBS/" + area + "/files.bbs"); }

  // Each name becomes the line "12/16/26 14:mm Sent NAME", from 14:01 on.
  void LogSends(const std::vector<std::string>& names) {
    std::string log;
    int minute = 1;
    for (const auto& name : names) log += Stamp(minute++) + " Sent " + name + "\r\n";
    board.Write("log.txt", log);
  }
  static std::string Stamp(int minute) {
    return std::string("12/16/26 14:") + (minute < 10 ? "0" : "") + std::to_string(minute);
  }

  RunResult Run() { return board.Run({{"ZANDREL_DRIVE_C", board.dir()}}); }

  // The lines echoed during the run, before the closing report.
  static std::string Echoed(const RunResult& run) { return run.output.substr(0, run.output.find("\n Zandrel")); }
  static bool Reports(const RunResult& run, int updated) {
    std::string last = " " + std::to_string(updated) + " Files Updated ....\n";
    return run.output.size() >= last.size() &&
           run.output.compare(run.output.size() - last.size(), last.size(), last) == 0;
  }

  TempBoard board;
};

TEST_F(CountingTest, RaisesTheMatchOnTheFirstTheLastAndTheOnlyLine) {
  SetAreas({"FIRST", "LAST", "ONLY"});
  WriteList("FIRST", "FOO.ZIP      [07] A nice file\r\nQUX.ARC      Archive\r\n");
  WriteList("LAST", "QUX.ARC      Archive\r\nBAR.ARJ      [02] No line end");
  WriteList("ONLY", "BAZ.LZH      Alone\r\n");
  LogSends({"FOO.ZIP", "BAR.ARJ", "BAZ.LZH"});
  RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadList("FIRST"), "FOO.ZIP      [08] A nice file\r\nQUX.ARC      Archive\r\n");
  // Only the raised line's bytes change: a last line without a line end
  // stays so.
  EXPECT_EQ(ReadList("LAST"), "QUX.ARC      Archive\r\nBAR.ARJ      [03] No line end");
  EXPECT_EQ(ReadList("ONLY"), "BAZ.LZH      [01] Alone\r\n");
  EXPECT_EQ(Echoed(run),
            " FOO.ZIP      [08] A nice file\n"
            " BAR.ARJ      [03] No line end\n"
            " BAZ.LZH      [01] Alone\n");
  EXPECT_TRUE(Reports(run, 3)) << run.output;
}

TEST_F(CountingTest, OnlyTheFirstLineOfTheFirstAreaThatListsTheName) {
  SetAreas({"ONE", "TWO"});
  WriteList("ONE",
            "FOO.ZIP      [07] first\r\nfoo.zip      [07] second\r\nlow.zip      [03] lower\r\n"
            "MY_FILE.ZIP  [05] underscore\r\n");
  WriteList("TWO", "FOO.ZIP      [40] later area\r\nMYFILE.ZIP   [01] another file\r\n");
  LogSends({"FOO.ZIP", "LOW.ZIP", "MY_FILE.ZIP"});
  RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadList("ONE"),
            "FOO.ZIP      [08] first\r\nfoo.zip      [07] second\r\nlow.zip      [04] lower\r\n"
            "MY_FILE.ZIP  [06] underscore\r\n");
  // MY_FILE.ZIP is sent, not MYFILE.ZIP.
  EXPECT_EQ(ReadList("TWO"), "FOO.ZIP      [40] later area\r\nMYFILE.ZIP   [01] another file\r\n");
  EXPECT_TRUE(Reports(run, 3)) << run.output;
}

// Names as boards send them (any case, with their path, a tab after them) and
// lines as lists hold them (long names, a tab or a single blank after the
// name, no counter): each send raises its own file's counter, after the name
// and before the description, and the line is found again by the next send.
TEST_F(CountingTest, NamesAndLinesAsBoardsWriteThem) {
  SetAreas({"GAMES"});
  WriteList("GAMES",
            "MYGAME.ZIP   [09] another game\r\n"
            "MY_GAME.ZIP  [01] my game\r\n"
            "RULES.TXT Rules of the board\r\n"
            "DOOM.ZIP\t[03] Doom\r\n"
            "LONGFILENAME2024.ZIP [05] a long name\r\n"
            "LINUX-1.2.13.TAR.GZ [04] kernel sources\r\n"
            "BARE.ZIP\r\n");
  board.Write("log.txt", Stamp(1) + " Sent MY_GAME.ZIP\r\n" + Stamp(2) + " Sent rules.txt\r\n" + Stamp(3) +
                             " Sent C:\\BBS\\FILES\\GAMES\\DOOM.ZIP\r\n" + Stamp(4) +
                             " Sent /srv/bbs/games/doom.zip\t12 cps\r\n" + Stamp(5) + " Sent LongFileName2024.zip\r\n" +
                             Stamp(6) + " Sent linux-1.2.13.tar.gz\r\n" + Stamp(7) + " Sent LINUX-1.2.13.TAR.GZ\r\n" +
                             Stamp(8) + " Sent bare.zip\r\n");
  RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadList("GAMES"),
            "MYGAME.ZIP   [09] another game\r\n"
            "MY_GAME.ZIP  [02] my game\r\n"
            "RULES.TXT    [01] Rules of the board\r\n"
            "DOOM.ZIP     [05] Doom\r\n"
            "LONGFILENAME2024.ZIP [06] a long name\r\n"
            "LINUX-1.2.13.TAR.GZ [06] kernel sources\r\n"
            "BARE.ZIP     [01] \r\n");
  EXPECT_TRUE(Reports(run, 8)) << run.output;
}

TEST_F(CountingTest, AreasWithoutAListArePassedOver) {
  board.MakeDir("BBS/NOLIST");
  board.MakeDir("BBS/DIRLIST/files.bbs");
  WriteList("REAL", "FOO.ZIP      [07] x\r\n");
  // An area whose directory is missing is away, and after the list that
  // names the file: passed over with no harm.
  SetAreas({"NOLIST", "DIRLIST", "REAL", "MISSING"});
  LogSends({"FOO.ZIP"});
  RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadList("REAL"), "FOO.ZIP      [08] x\r\n");
  EXPECT_EQ(board.List("BBS/NOLIST"), std::vector<std::string>{});
  EXPECT_EQ(board.List("BBS/DIRLIST"), std::vector<std::string>{"files.bbs"});
  EXPECT_TRUE(Reports(run, 1)) << run.output;
}

TEST_F(CountingTest, RewriteKeepsEveryByte) {
  const std::string long_line = "BIG.ZIP      [01] " + std::string(382, 'x');  // 400 characters
  SetAreas({"LONG", "LFONLY"});
  WriteList("LONG", long_line + "\r\nFOO.ZIP      [07] " + std::string(300, 'y') + "\r\n" + long_line + "\r\n");
  board.Write("BBS/LONG/files.bak", "stale copy from an earlier run\r\n");
  const std::string lf_list = "LF.ZIP       [03] one\nTWO.ZIP      [04] two\nTHREE.ZIP    [05] three\n";
  WriteList("LFONLY", lf_list);
  LogSends({"FOO.ZIP", "LF.ZIP"});
  RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadList("LONG"),
            long_line + "\r\nFOO.ZIP      [08] " + std::string(300, 'y') + "\r\n" + long_line + "\r\n");
  // Raised where it stands, the list needs no files.bak: one already there
  // (a sysop's own copy, or a dead run's) is left as it is.
  EXPECT_EQ(board.List("BBS/LONG"), (std::vector<std::string>{"files.bak", "files.bbs"}));
  EXPECT_EQ(board.Read("BBS/LONG/files.bak"), "stale copy from an earlier run\r\n");
  // A list kept with host line ends keeps them.
  EXPECT_EQ(ReadList("LFONLY"), "LF.ZIP       [04] one\nTWO.ZIP      [04] two\nTHREE.ZIP    [05] three\n");
  EXPECT_TRUE(Reports(run, 2)) << run.output;
}

TEST_F(CountingTest, ListsKeepTheirOnDiskNames) {
  SetAreas({"UPPER"});
  board.Write("BBS/UPPER/FILES.BBS", "FOO.ZIP      [07] x\r\n");
  LogSends({"FOO.ZIP"});
  RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(board.List("BBS/UPPER"), std::vector<std::string>{"FILES.BBS"});
  EXPECT_EQ(board.Read("BBS/UPPER/FILES.BBS"), "FOO.ZIP      [08] x\r\n");
}

// Locking the list needs it writable: a read-only list ends the run as it is
// locked, with nothing written or shown; made writable, the next run counts
// the send.
TEST_F(CountingTest, ReadOnlyListEndsTheRunUnchanged) {
  SetAreas({"RO"});
  WriteList("RO", "FOO.ZIP      [07] x\r\nBAR.ARJ      y\r\n");
  board.SetReadOnly("BBS/RO/files.bbs");
  LogSends({"FOO.ZIP"});
  RunResult run = Run();
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output, "Runtime error 005 at 0005:0010.\n");
  EXPECT_EQ(ReadList("RO"), "FOO.ZIP      [07] x\r\nBAR.ARJ      y\r\n");
  EXPECT_EQ(board.List("BBS/RO"), std::vector<std::string>{"files.bbs"});
  // The stamp made at the start of this first run is not moved on.
  EXPECT_EQ(board.Read("zdlast.run"), StampBytes(1, 1, 1980, 0, 0));
  board.SetWritable("BBS/RO/files.bbs");
  RunResult again = Run();
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(ReadList("RO"), "FOO.ZIP      [08] x\r\nBAR.ARJ      y\r\n");
}

TEST_F(CountingTest, ExcludedExtensionsAndNamesWithoutADotAreNotCounted) {
  const std::string list =
      "PIC.GIF      [01] excluded\r\nSETUP.EXE    [01] excluded by ex?\r\nTOOL.EX      [01] so is EX\r\n"
      "README       [01] no dot\r\nDOC.TXT      [01] counted\r\n";
  SetAreas({"A"});
  WriteList("A", list);
  LogSends({"PIC.GIF", "SETUP.EXE", "TOOL.EX", "README", "DOC.TXT"});
  RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadList("A"),
            "PIC.GIF      [01] excluded\r\nSETUP.EXE    [01] excluded by ex?\r\nTOOL.EX      [01] so is EX\r\n"
            "README       [01] no dot\r\nDOC.TXT      [02] counted\r\n");
  EXPECT_EQ(Echoed(run), " DOC.TXT      [02] counted\n");
  EXPECT_TRUE(Reports(run, 1)) << run.output;
}

TEST_F(CountingTest, CounterThatIsNoNumberIsNotReportedAsUpdated) {
  SetAreas({"A", "B"});
  const std::string list = "GAME.ZIP     [Shareware] A game\r\n";
  WriteList("A", list);
  WriteList("B", "GAME.ZIP     [01] later area\r\n");
  LogSends({"GAME.ZIP"});
  RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadList("A"), list);
  EXPECT_EQ(ReadList("B"), "GAME.ZIP     [01] later area\r\n");
  EXPECT_EQ(board.List("BBS/A"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(Echoed(run), "");
  EXPECT_TRUE(Reports(run, 0)) << run.output;
}

// The first line logged after the last run ends the skip phase and is
// counted too.
TEST_F(CountingTest, BoundaryLineIsExaminedOnAFirstRun) {
  SetAreas({"A"});
  WriteList("A", "FOO.ZIP      [07] x\r\n");
  LogSends({"FOO.ZIP"});
  RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadList("A"), "FOO.ZIP      [08] x\r\n");
  EXPECT_TRUE(Reports(run, 1)) << run.output;
}

TEST_F(CountingTest, BoundaryLineIsExaminedOnALaterRun) {
  SetAreas({"A"});
  WriteList("A", "OLD.ZIP      [07] x\r\nNEW.ZIP      [01] y\r\n");
  board.WriteStamp(12, 16, 2026, 14, 2, 30);
  // 14:01 and 14:02 were counted by the run that ended at 14:02:30.
  LogSends({"OLD.ZIP", "OLD.ZIP", "NEW.ZIP", "NEW.ZIP"});
  RunResult run = Run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadList("A"), "OLD.ZIP      [07] x\r\nNEW.ZIP      [03] y\r\n");
  EXPECT_TRUE(Reports(run, 2)) << run.output;
}

}  // namespace
