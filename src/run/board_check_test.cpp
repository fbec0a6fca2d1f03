/*
 * Runs CheckBoard on small boards built in a temporary directory and compares its exit status and
 * printed lines with the expected ones. A test writes a sound board, spoils it where it wants a
 * mistake, and hands it to Check, which returns the status and the output cut into lines. Two of
 * the tests also take a Snapshot before and after, because the check must leave a board as it
 * found it. Check moves the whole process into the board's directory and back again, so the
 * working directory is state that the tests share.
 */
#include "run/board_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host_facts.h"
#include "support/fake_env.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

// Every file under the board with its bytes, to tell that nothing changed.
std::map<std::string, std::string> Snapshot(const TempBoard& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.dir())) {
    // The error_code overloads report failure as false instead of throwing, so an entry that
    // cannot be looked at is left out.
    std::error_code ignored;
    // Links are tested first because is_regular_file follows a link and would take it for the file
    // it leads to.
    if (entry.is_symlink(ignored) || !entry.is_regular_file(ignored)) continue;
    // Keys are relative to the board and use '/' on every host, as in "GAMES/files.bbs".
    files[std::filesystem::relative(entry.path(), board.dir()).generic_string()] =
        board.Read(std::filesystem::relative(entry.path(), board.dir()).generic_string());
  }
  return files;
}

// A board that counts: two areas, a list in each, a log of sends, a stamp.
void WriteBoard(const TempBoard& board) {
  // NOCOUNT GIF is there for PIC.GIF in the log below: a sent file that the check must report as
  // left out.
  board.WriteSettings("log.txt", "areas.lst", "NOCOUNT GIF\r\n");
  board.Write("areas.lst", "GAMES Games and doors\r\nUTILS\r\n");
  // DOOM.ZIP has a counter and MY_GAME.ZIP has none, so both kinds of line are present. The log
  // writes my_game.zip in small letters, and the first test still expects it to be found.
  board.Write("GAMES/files.bbs", "DOOM.ZIP     [07] Doom\r\nMY_GAME.ZIP  My game\r\n");
  board.Write("UTILS/files.bbs", "PKZ204G.EXE  [12] PKZIP\r\n");
  // Five dated lines, of which four hold "Sent". PIC.GIF falls to NOCOUNT, which leaves three
  // names to look for in the lists. The first test expects exactly these numbers, so a change here
  // must be carried over there.
  board.Write("log.txt",
              "12/16/26 10:00 Node 1 logon\r\n12/16/26 10:01 Sent DOOM.ZIP\r\n12/16/26 10:02 Sent my_game.zip\r\n"
              "12/16/26 10:03 Sent PIC.GIF\r\n12/16/26 10:04 Sent PKZ204G.EXE\r\n");
  // The month comes first: these values are reported as 12/01/26 04:30.
  board.WriteStamp(12, 1, 2026, 4, 30);
}

// What one check gave back. The status starts at -1, which is none of the check's exit statuses,
// so an unset one cannot pass for a result.
struct Checked {
  int status = -1;
  std::vector<std::string> lines;
};

// The check on the board, from the board's directory as a sysop starts it,
// with `drives` mapped.
Checked Check(const TempBoard& board, const DriveMap& drives = DriveMap()) {
  // The same drives go to the test environment and to CheckBoard, so both work from one mapping.
  TestEnv test(board.dir(), drives);
  Checked checked;
  // With a null buffer getcwd allocates the text itself, which is why it is freed below. It has to
  // be asked before the directory changes.
  char* before = getcwd(nullptr, 0);
  // The settings name log.txt and areas.lst by relative paths, which are looked for from the
  // working directory.
  EXPECT_EQ(chdir(board.dir().c_str()), 0);
  Env env = test.env();
  checked.status = CheckBoard(env, drives);
  if (before) {
    // Without the way back, the next test would start inside this board's directory.
    EXPECT_EQ(chdir(before), 0);
    free(before);
  }
  const std::string& out = test.process.out;
  // Cuts the output at each line end. For "a\nb\n", start goes 0, 2, 4 and the lines are "a" and
  // "b"; the loop stops at the size, so the last line end adds no empty line.
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    checked.lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return checked;
}

// Makes one text of the lines again, for failure messages and for tests that look for only part of
// a line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// What the check is expected to put between the board's directory and a name when it shows a full
// path.
const std::string kSep = kWindowsHost ? "\\" : "/";

TEST(BoardCheckTest, ABoardThatCountsSaysSo) {
  TempBoard board;
  WriteBoard(board);
  // Taken once the board is complete, so a later difference can only come from the check.
  auto before = Snapshot(board);
  Checked checked = Check(board);
  EXPECT_EQ(checked.status, kCheckCanCount) << Joined(checked.lines);
  std::string at = board.dir();
  // Each line must match whole, with its indentation, but may stand anywhere in the output. The
  // two areas cover both wordings, "2 files listed in 2 lines" and "1 file listed in 1 line".
  for (const std::string& want : std::vector<std::string>{
           "settings: " + board.Path("ZANDREL.CFG"),
           "  COUNTER [00]: a line's first counter is [01]",
           "  zdlast.run: the last complete run ended 12/01/26 04:30",
           "log: log.txt (" + board.Path("log.txt") + ")",
           "  5 begin with a date (mm/dd/yy hh:mm), the last 12/16/26 10:04",
           "  4 hold the SENDID marker \"Sent\": 3 name a file to count, 1 names one NOCOUNT leaves out",
           "area list: areas.lst (" + board.Path("areas.lst") + ")",
           "  area 1, GAMES (" + at + kSep + "GAMES): 2 files listed in 2 lines",
           "  area 2, UTILS (" + at + kSep + "UTILS): 1 file listed in 1 line",
           "  3 of 3 names are in a file list",
           "a run can count",
       }) {
    EXPECT_NE(std::find(checked.lines.begin(), checked.lines.end(), want), checked.lines.end())
        << want << "\nin\n"
        << Joined(checked.lines);
  }
  // The search above accepts this line in any position; here it must also be the last.
  EXPECT_EQ(checked.lines.back(), "a run can count");
  EXPECT_EQ(Snapshot(board), before) << "the check wrote to the board";
}

// Each mistake a new sysop makes, on an otherwise sound board: named on a
// line of its own, and status 78 where a run could not count.
TEST(BoardCheckTest, EachMistakeIsNamed) {
  // One mistake and what the check must say about it. `make` runs on a board already filled by
  // WriteBoard, so it writes only what differs.
  struct Case {
    const char* what;
    std::function<void(const TempBoard&)> make;
    int status;
    std::vector<std::string> said;  // lines the output holds, '@' the board's directory
    bool posix_only = false;        // on Windows a drive no variable maps is Windows' own
  } cases[] = {
      {"a '=' between a key and its value",
       [](const TempBoard& b) {
         // The tab after FLSEARCH is no second mistake: blanks and tabs both separate a key from
         // its value here, unlike in the area list, where only a blank ends the directory.
         b.Write("ZANDREL.CFG",
                 "LOGFILE=log.txt\r\nFLSEARCH\tareas.lst\r\nSENDID Sent\r\n"
                 "COUNTER [00]\r\n");
       },
       kCheckCannotCount,
       {"  line 1: LOGFILE=log.txt: '=' joins LOGFILE to its value, so the line sets nothing (a key and its "
        "value are separated by blanks or tabs)",
        "  problem: LOGFILE is not set: a run reads the log from standard input (zcat old.log.gz | zandrel), not the "
        "log a line above names"}},
      {"a misspelled key",
       [](const TempBoard& b) {
         // Two letters of FLSEARCH are swapped. One slip gives two lines: the unknown key with its
         // nearest match, and the problem that follows from the setting being absent.
         b.Write("ZANDREL.CFG",
                 "LOGFILE log.txt\r\nFLSERACH areas.lst\r\nSENDID Sent\r\n"
                 "COUNTER [00]\r\n");
       },
       kCheckCannotCount,
       {"  line 2: FLSERACH is no key, so the line is passed over; the nearest key is FLSEARCH",
        "  problem: FLSEARCH is not set: a run looks in no file list, so it counts nothing"}},
      {"no SENDID",
       [](const TempBoard& b) { b.WriteSettings("log.txt", "areas.lst", "SENDID\r\n"); },
       kCheckCannotCount,
       {"  line 6: SENDID is given no value, which leaves it empty",
        "  problem: SENDID is not set: a run takes no log line for a sent file, so it counts nothing"}},
      {"a COUNTER with no number",
       [](const TempBoard& b) { b.WriteSettings("log.txt", "areas.lst", "COUNTER []\r\n"); },
       kCheckCannotCount,
       {"  problem: COUNTER []: a line without a counter cannot be given one (what stands between its first and last "
        "character is no number, as 00 in [00])"}},
      {"a NOCOUNT that leaves out everything",
       [](const TempBoard& b) { b.WriteSettings("log.txt", "areas.lst", "NOCOUNT *\r\n"); },
       kCheckCannotCount,
       {"  problem: NOCOUNT leaves out every file, so a run counts nothing"}},
      {"a log that is not there",
       [](const TempBoard& b) { b.WriteSettings("activity.log"); },
       kCheckCannotCount,
       {"log: activity.log (@" + kSep + "activity.log)"}},
      {"SENDID in other letters than the log's",
       [](const TempBoard& b) {
         // The log has "Sent" in four lines, hence the 4 in the expected line; the marker differs
         // from it only in case.
         b.Write("ZANDREL.CFG",
                 "LOGFILE log.txt\r\nFLSEARCH areas.lst\r\nCOUNTER [00]\r\n"
                 "SENDID SENT\r\n");
       },
       kCheckCannotCount,
       {"  problem: none holds the SENDID marker \"SENT\" as written, but 4 hold \"Sent\": SENDID is matched case "
        "and all, so a run counts none of them"}},
      {"the log named as the area list",
       [](const TempBoard& b) { b.WriteSettings("log.txt", "GAMES/files.bbs"); },
       kCheckCannotCount,
       {"  problem: no area of the area list has a files.bbs, so a run counts nothing",
        "  its lines look like a file list's: FLSEARCH names the area list, one area's directory on each line"}},
      {"an area list that is not there",
       [](const TempBoard& b) { b.WriteSettings("log.txt", "AREAS.TXT"); },
       kCheckCannotCount,
       {"area list: AREAS.TXT (@" + kSep + "AREAS.TXT)"}},
      {"an area away",
       [](const TempBoard& b) { b.Write("areas.lst", "GAMES\r\nGONE\r\nUTILS\r\n"); },
       kCheckCanCount,
       {"  area 2, GONE (@" + kSep + "GONE): the directory does not exist; a run passes it over",
        "  2 areas have a file list"}},
      {"an area without a list",
       [](const TempBoard& b) {
         // The directory exists here, unlike GONE above, so the message must speak of the absent
         // files.bbs. GAMES still has a list, so a run can count.
         b.MakeDir("EMPTY");
         b.Write("areas.lst", "EMPTY\r\nGAMES\r\n");
       },
       kCheckCanCount,
       {"  area 1, EMPTY (@" + kSep + "EMPTY): it holds no files.bbs; a run passes it over"}},
      {"a tab after an area's directory",
       [](const TempBoard& b) { b.Write("areas.lst", "GAMES\tGames\r\nUTILS\r\n"); },
       kCheckCanCount,
       {"  area 1, GAMES<tab>Games (@" + kSep + "GAMES<tab>Games): the directory does not exist; a run passes it over",
        "    a tab follows the directory, and only a blank ends it in the area list: separate it by a blank"}},
      {"a read-only list",
       [](const TempBoard& b) { b.SetReadOnly("UTILS/files.bbs"); },
       kCheckCannotCount,
       {"  problem: area 2's files.bbs is read-only: a run that raises a line in it ends with status 5"}},
      {"a drive no variable maps, for the log",
       [](const TempBoard& b) { b.WriteSettings("C:\\BBS\\LOG.TXT"); },
       kCheckCannotCount,
       {"  problem: reading the log: cannot open C:\\BBS\\LOG.TXT: its drive is not mapped",
        "  drive C: is not mapped here: set ZANDREL_DRIVE_C to the host directory that holds it (cron passes only "
        "the variables its line sets)"},
       true},
      {"a drive no variable maps, for an area",
       [](const TempBoard& b) { b.Write("areas.lst", "GAMES\r\nQ:\\FILES\\UPLOADS\r\n"); },
       kCheckCanCount,
       {"  area 2, Q:\\FILES\\UPLOADS: its drive is not mapped (set ZANDREL_DRIVE_Q); a run passes it over"},
       true},
      {"a damaged stamp",
       [](const TempBoard& b) { b.Write("zdlast.run", "abc"); },
       kCheckCannotCount,
       {"  problem: zdlast.run holds 3 bytes, not 6: a run fails reading it (status 100)"}},
      {"lines beside the name column and counters that are no number",
       [](const TempBoard& b) {
         // LONGFILENAME2024.ZIP is 20 characters long and overruns the 13-column field, and
         // TAB.ZIP has a tab after it: those are the 2 lines. [Shareware] is the counter that is
         // no number. The last line starts with blanks and names no file, so 5 lines list 4 files.
         b.Write("UTILS/files.bbs",
                 "PKZ204G.EXE  [12] PKZIP\r\nARJ.EXE      [Shareware] ARJ\r\nLONGFILENAME2024.ZIP [05] x\r\n"
                 "TAB.ZIP\t[03] tabbed\r\n                 more of a description\r\n");
       },
       kCheckCanCount,
       {"  area 2, UTILS (@" + kSep + "UTILS): 4 files listed in 5 lines",
        "    2 lines name their file past the 13-column name field, or with no blank or a tab after it, e.g. line 3 "
        "\"LONGFILENAME2024.ZIP [05] x\": a raise puts the counter after the name",
        "    1 counter is not a number under COUNTER [00], e.g. line 2 \"ARJ.EXE      [Shareware] ARJ\": a run leaves "
        "such a line as it is"}},
      {"sends no list names",
       [](const TempBoard& b) {
         // DOOM.ZIP is in the GAMES list and NOPE.ZIP in neither, which gives 1 of 2. A name
         // without a list does not keep a run from counting.
         b.Write("log.txt", "12/16/26 10:01 Sent DOOM.ZIP\r\n12/16/26 10:02 Sent NOPE.ZIP\r\n");
       },
       kCheckCanCount,
       {"  1 of 2 names are in a file list; in none: NOPE.ZIP"}},
  };
  for (const auto& c : cases) {
    // The cases share the expectations below, so this title is what tells in a failure message
    // which case it was.
    SCOPED_TRACE(c.what);
    if (kWindowsHost && c.posix_only) continue;
    // A fresh board for each case keeps one mistake from reaching the next.
    TempBoard board;
    WriteBoard(board);
    c.make(board);
    // Taken after `make`, so the case's own changes are not held against the check.
    auto before = Snapshot(board);
    Checked checked = Check(board);
    EXPECT_EQ(checked.status, c.status) << Joined(checked.lines);
    for (std::string want : c.said) {
      // With the board in /tmp/b, "(@/activity.log)" becomes "(/tmp/b/activity.log)". `want` is a
      // copy, so the table keeps its '@'.
      for (size_t at; (at = want.find('@')) != std::string::npos;) want.replace(at, 1, board.dir());
      EXPECT_NE(std::find(checked.lines.begin(), checked.lines.end(), want), checked.lines.end())
          << want << "\nin\n"
          << Joined(checked.lines);
    }
    bool problems = c.status == kCheckCannotCount;
    // rfind from position 0 can match only at the start, so 0 means the last line begins with the
    // text, whatever follows it. "a run can count" does not match "a run cannot count: ", so the
    // two verdicts cannot be confused.
    EXPECT_EQ(checked.lines.back().rfind(problems ? "a run cannot count: " : "a run can count", 0), 0u)
        << checked.lines.back();
    EXPECT_EQ(Snapshot(board), before) << "the check wrote to the board";
  }
}

// The file a run fails to open is named as a run names it, with the hint.
TEST(BoardCheckTest, AMissingLogIsTheProblemARunWouldMeet) {
  TempBoard board;
  WriteBoard(board);
  // Replaces the settings with ones that name a log nobody wrote; log.txt stays on the board,
  // unnamed.
  board.WriteSettings("activity.log");
  Checked checked = Check(board);
  EXPECT_EQ(checked.status, kCheckCannotCount);
  std::string joined = Joined(checked.lines);
  // Searching the joined text checks how these lines begin and leaves their endings open, where
  // the table above needs whole lines.
  EXPECT_NE(joined.find("  problem: reading the log: cannot open activity.log"), std::string::npos) << joined;
  EXPECT_NE(joined.find("  activity.log is relative, so it was looked for from the working directory"),
            std::string::npos)
      << joined;
}

// Where the host lets a user's directory be closed to it, that is named; a
// superuser may write anywhere, so the case needs another user.
TEST(BoardCheckTest, AProgramDirectoryThatCannotBeWritten) {
  if (kWindowsHost) GTEST_SKIP() << "a directory's read-only attribute does not keep files out on Windows";
  if (ProcessUser() == SuperuserName()) GTEST_SKIP() << "the superuser may write any directory";
  TempBoard board;
  WriteBoard(board);
  // Mode 0555 still lets files be found and read, so the check gets through the board and only
  // making files is refused. The board must be written before this.
  chmod(board.dir().c_str(), 0555);
  Checked checked = Check(board);
  // Put back before any expectation, because files cannot be removed from a directory without
  // write permission.
  chmod(board.dir().c_str(), 0755);
  EXPECT_EQ(checked.status, kCheckCannotCount);
  std::string joined = Joined(checked.lines);
  EXPECT_NE(joined.find("may not make files in it"), std::string::npos) << joined;
}

}  // namespace
