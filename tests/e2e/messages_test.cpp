// What the program says besides its report on standard output: on standard
// error, why a run failed and how to mend it and what a run could not count,
// and --help, --version and unknown arguments. Standard output keeps its
// exact report (raised lines, closing report, runtime error line) in every
// case, and no option touches a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/temp_board.h"
#include "test_host.h"

namespace {

// The tests build a throwaway board, run the program on it as a separate process and compare its
// exit status, standard output and standard error with the texts expected. WriteBoard lays out a
// board that is ready to count, and Snapshot, taken before and after a run, shows whether the run
// changed a file. Many cases stand in tables, where each row gets a board of its own so that no
// run sees what another left. The banner below opens and ends with a blank line and stands between
// the raised lines and the "Files Updated" line, so a text that expects it fails if the closing
// report shifts.
const std::string kBanner = "\n Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers\n\n";

// Every file under the board with its bytes, to tell that nothing changed.
std::map<std::string, std::string> Snapshot(const TempBoard& board) {
  // A map sorted by path makes two snapshots comparable with ==, whatever order the directory walk
  // takes. A file that was added, removed or rewritten makes them differ; modes, times and empty
  // directories are not recorded.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.dir())) {
    std::error_code ignored;  // a link that leads nowhere is no file
    // The link test comes first because is_regular_file follows links. A link that loops on
    // itself, as one of the failure cases makes, sets the error code here instead of throwing and
    // ending the test.
    if (entry.is_symlink(ignored) || !entry.is_regular_file(ignored)) continue;
    // The generic form has forward slashes on every host, so keys such as "AREA/files.bbs" can be
    // looked up by that spelling.
    std::string relative = std::filesystem::relative(entry.path(), board.dir()).generic_string();
    files[relative] = board.Read(relative);
  }
  return files;
}

// A board with a settings file, an area list of one area, a list and a log
// of one send, ready to count.
void WriteBoard(const TempBoard& board) {
  board.WriteSettings();
  board.Write("areas.lst", "AREA\r\n");
  // With one send of FOO.ZIP in the log, a counting run would turn [07] into [08], so an option
  // that counted by mistake would show up in a snapshot.
  board.Write("AREA/files.bbs", "FOO.ZIP      [07] A file\r\n");
  board.Write("log.txt", "12/16/26 10:01 Sent FOO.ZIP\r\n");
}

using Env = std::vector<std::pair<std::string, std::string>>;

// The rows with status 64 also fix which argument is named: the one that does not fit, not simply
// the first. For "--help now" that is 'now', and the help text is not printed. Two options that
// are each valid alone are refused together, in either order, with a message of their own.
TEST(OptionsTest, PrintAndTouchNothing) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    // The first is only the start of standard output, as the help text goes on; the second is the
    // whole of standard error.
    std::string out_starts, err;
  } cases[] = {
      {{"--help"}, 0, "Usage: zandrel [--check | --dry-run | --help | --version]\n\nCounts downloads", ""},
      {{"-h"}, 0, "Usage: zandrel [--check | --dry-run | --help | --version]\n\nCounts downloads", ""},
      {{"--version"}, 0, "Zandrel 1.0\n", ""},
      {{"--verbose"},
       64,
       "",
       "zandrel: unknown argument '--verbose': a run takes no arguments, its settings come from ZANDREL.CFG\n"
       "Usage: zandrel [--check | --dry-run | --help | --version]\n"},
      {{"--help", "now"},
       64,
       "",
       "zandrel: unknown argument 'now': a run takes no arguments, its settings come from ZANDREL.CFG\n"
       "Usage: zandrel [--check | --dry-run | --help | --version]\n"},
      {{"ZANDREL.CFG"},
       64,
       "",
       "zandrel: unknown argument 'ZANDREL.CFG': a run takes no arguments, its settings come from ZANDREL.CFG\n"
       "Usage: zandrel [--check | --dry-run | --help | --version]\n"},
      {{"--check", "now"},
       64,
       "",
       "zandrel: unknown argument 'now': a run takes no arguments, its settings come from ZANDREL.CFG\n"
       "Usage: zandrel [--check | --dry-run | --help | --version]\n"},
      {{"--check"}, 0, "zandrel --check: what a run would read, read; nothing is written\n", ""},
      {{"--check", "--dry-run"},
       64,
       "",
       "zandrel: --check and --dry-run go one at a time: --check looks the board over, --dry-run then shows what "
       "a run would raise\n"
       "Usage: zandrel [--check | --dry-run | --help | --version]\n"},
      {{"--dry-run", "--check"},
       64,
       "",
       "zandrel: --check and --dry-run go one at a time: --check looks the board over, --dry-run then shows what "
       "a run would raise\n"
       "Usage: zandrel [--check | --dry-run | --help | --version]\n"},
      {{"--dry-run", "now"},
       64,
       "",
       "zandrel: unknown argument 'now': a run takes no arguments, its settings come from ZANDREL.CFG\n"
       "Usage: zandrel [--check | --dry-run | --help | --version]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    TempBoard board;
    // The board is complete, which the plain --check row needs: with no settings the check would
    // end with 78 instead of 0.
    WriteBoard(board);
    auto before = Snapshot(board);
    RunResult run = board.RunWithArguments(c.arguments);
    EXPECT_EQ(run.status, c.status);
    // substr stops at the end of a shorter output, so too little output fails the comparison
    // rather than throwing.
    EXPECT_EQ(run.output.substr(0, c.out_starts.size()), c.out_starts);
    // An empty start matches any output, so the rows that expect nothing on standard output need
    // this second test.
    if (c.out_starts.empty()) {
      EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(run.error, c.err);
    EXPECT_EQ(Snapshot(board), before) << "an option touched a file";
  }
}

TEST(OptionsTest, HelpNamesWhatASysopSets) {
  TempBoard board;
  // The board is left empty, so the help has to print without a settings file to read.
  RunResult run = board.RunWithArguments({"--help"});
  for (const char* needed : {"ZANDREL.CFG", "ZANDREL_HOME", "ZANDREL_DRIVE_X", "Exit status", "--check", "--dry-run",
                             "64", "74", "78", "255"}) {
    EXPECT_NE(run.output.find(needed), std::string::npos) << needed;
  }
}

// The check's status reaches the shell: 78 when a run could not count, here
// for want of any settings.
TEST(OptionsTest, CheckOfABoardWithoutSettings) {
  TempBoard board;
  RunResult run = board.RunWithArguments({"--check"});
  EXPECT_EQ(run.status, 78) << run.output;
  // The last "a run" is sought because the check's heading, "what a run would read", holds the
  // same words. Taking everything from there to the end also proves that the verdict is the last
  // line.
  EXPECT_EQ(run.output.substr(run.output.rfind("a run")), "a run cannot count: 1 problem above\n") << run.output;
  EXPECT_EQ(board.List(), std::vector<std::string>{}) << "the check made a file";
}

// Output that cannot be written is a failure a script must see (status 74),
// not a success with nothing said.
TEST(OptionsTest, OutputThatCannotBeWrittenFails) {
  if (kWindowsHost) GTEST_SKIP() << "no /dev/full";
  TempBoard board;
  // Without a countable board, --check would have a reason of its own to fail, and its status
  // would not tell of the lost output.
  WriteBoard(board);
  for (const char* option : {"--help", "--version", "--check"}) {
    // Every write to /dev/full fails for want of space. A short text may sit in a buffer until the
    // program flushes it, so the failure can come as late as the end of the run. The shell makes
    // the redirection and passes on the program's status.
    RunResult run = board.RunProgram({"/bin/sh", "-c", std::string(ZANDREL_BINARY) + " " + option + " >/dev/full"},
                                     {{"ZANDREL_HOME", board.dir()}});
    EXPECT_EQ(run.status, 74) << option << ": " << run.error;
  }
}

// Each failure: the report on standard output exactly as ever, then on
// standard error what failed, where, why, and how to mend it.
TEST(FailureMessagesTest, SayWhatFailedAndHowToMendIt) {
  if (kWindowsHost) GTEST_SKIP() << "the cases and texts are POSIX's: its paths, links, modes and reasons";
  struct Case {
    const char* what;
    std::function<void(TempBoard&)> make;
    // A value that starts with "@" gets the board's directory in its place, since that is known
    // only once the row's board exists.
    Env env;
    // This is the whole of standard output: a failed run prints no banner and no "Files Updated"
    // line.
    std::string report;
    std::vector<std::string> said;  // each a line of standard error, after the board's directory is put in
  } cases[] = {
      {"no settings file in ZANDREL_HOME",
       [](TempBoard&) {},
       {},
       "Runtime error 002 at 0001:0001.\n",
       {"zandrel: reading the settings file: cannot open @/ZANDREL.CFG: No such file or directory",
        "zandrel: ZANDREL.CFG is looked for in ZANDREL_HOME, here @: set ZANDREL_HOME to the board's directory, or "
        "put ZANDREL.CFG there"}},
      {"ZANDREL_HOME names no directory",
       [](TempBoard&) {},
       {{"ZANDREL_HOME", "@/nowhere"}},
       "Runtime error 003 at 0001:0001.\n",
       {"zandrel: reading the settings file: cannot open @/nowhere/ZANDREL.CFG: a directory on the way does not "
        "exist",
        "zandrel: ZANDREL_HOME is @/nowhere, which is not a directory: set it to the board's directory"}},
      {"a drive no variable maps, as under cron",
       [](TempBoard& b) { b.WriteSettings("C:\\BBS\\LOG.TXT"); },
       {},
       "Runtime error 003 at 0003:0001.\n",
       {"zandrel: reading the log: cannot open C:\\BBS\\LOG.TXT: its drive is not mapped",
        "zandrel: drive C: is not mapped here: set ZANDREL_DRIVE_C to the host directory that holds it (cron "
        "passes only the variables its line sets)"}},
      {"a drive mapped to a directory that is not there",
       [](TempBoard& b) { b.WriteSettings("C:LOG.TXT"); },
       {{"ZANDREL_DRIVE_C", "@/c"}},
       "Runtime error 003 at 0003:0001.\n",
       {"zandrel: reading the log: cannot open C:LOG.TXT: its drive is mapped to @/c, which is not a directory",
        "zandrel: ZANDREL_DRIVE_C is @/c, which is not a directory: set it to the directory that holds drive C:"}},
      {"a log that is not there",
       [](TempBoard& b) { b.WriteSettings("activity.log"); },
       {},
       "Runtime error 002 at 0003:0001.\n",
       {"zandrel: reading the log: cannot open activity.log (@/activity.log): No such file or directory",
        "zandrel: activity.log is relative, so it was looked for from the working directory, here @ (cron starts "
        "a job in the home directory): give it as an absolute path"}},
      {"a log in a directory that is not there, by a relative path",
       [](TempBoard& b) { b.WriteSettings("logs/activity.log"); },
       {},
       "Runtime error 003 at 0003:0001.\n",
       {"zandrel: reading the log: cannot open logs/activity.log: a directory on the way does not exist",
        "zandrel: logs/activity.log is relative, so it was looked for from the working directory, here @ (cron "
        "starts a job in the home directory): give it as an absolute path"}},
      {"a log behind a loop of symbolic links",
       [](TempBoard& b) {
         b.WriteSettings("loop.log");
         // The target is relative to the link's own directory, so the link points at itself and
         // opening it can never reach a file.
         symlink("loop.log", b.Path("loop.log").c_str());
       },
       {},
       "Runtime error 003 at 0003:0001.\n",
       {"zandrel: reading the log: cannot open loop.log (@/loop.log): Too many levels of symbolic links"}},
      {"a read-only list",
       [](TempBoard& b) {
         WriteBoard(b);
         // The mode is changed after WriteBoard has written the list, as a read-only file could
         // refuse that write.
         chmod(b.Path("AREA/files.bbs").c_str(), 0444);
       },
       {},
       "Runtime error 005 at 0005:0010.\n",
       // Whoever runs the tests owns the list: its name is checked apart.
       {"zandrel: locking a file list to raise a counter in it: cannot lock AREA/files.bbs (@/AREA/files.bbs): it "
        "is read-only; it is owned by "}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    c.make(board);
    Env env;
    // Each pair is taken by value, so putting the directory in leaves the table as it was.
    for (auto [name, value] : c.env) {
      if (value.starts_with("@")) value = board.dir() + value.substr(1);
      env.emplace_back(name, value);
    }
    // Taken after make, so the row's own preparation does not count as a change. It is not const
    // because the lookup below uses [], which gives an empty text on both sides for rows without a
    // list.
    auto before = Snapshot(board);
    RunResult run = board.Run(env);
    // Character 16 is the last of the three digits after "Runtime error ": "Runtime error 005"
    // gives '5', hence status 5. This holds for codes below 10.
    EXPECT_EQ(run.status, c.report[16] - '0') << run.error;
    EXPECT_EQ(run.output, c.report);
    std::string want;
    for (std::string line : c.said) {
      // Each search starts again from the front, so the loop ends only because the board's
      // directory has no "@" in its own path.
      for (size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, board.dir());
      want += line + "\n";
    }
    // Only the read-only row ends this way. The newline is dropped so that the text can be
    // compared as a beginning, and the owner's name, which differs from host to host, is skipped
    // before the mode is checked.
    if (want.ends_with("owned by \n")) {
      want.pop_back();
      EXPECT_EQ(run.error.substr(0, want.size()), want);
      EXPECT_NE(run.error.find(" with mode 0444, and this run is "), std::string::npos) << run.error;
    } else {
      EXPECT_EQ(run.error, want);
    }
    // A failure changes no list.
    EXPECT_EQ(Snapshot(board)["AREA/files.bbs"], before["AREA/files.bbs"]);
  }
}

// What a run could not count, said after its closing report; a run with
// nothing to say says nothing.
TEST(SummaryTest, WhatWasNotCountedAndWhy) {
  TempBoard board;
  board.WriteSettings("log.txt", "areas.lst", "NOCOUNT GIF\r\n");
  // EMPTY exists and merely lacks a list, so it does not hold back FOO.ZIP, found in AREA after
  // it. GONE is away, so a name found in no list has to wait, as it might be listed there.
  board.Write("areas.lst", "EMPTY\r\nAREA\r\nGONE\r\n");
  board.MakeDir("EMPTY");
  board.Write("AREA/files.bbs", "FOO.ZIP      [07] A file\r\nBAR.ZIP      [Shareware] Try it\r\n");
  board.Write(
      "log.txt",
      "12/16/26 10:01 Sent FOO.ZIP\r\n12/16/26 10:02 Sent NOPE.ZIP\r\n12/16/26 10:03 Sent NOPE.ZIP\r\n"
      "12/16/26 10:04 Sent BAR.ZIP\r\n12/16/26 10:05 Sent PIC.GIF\r\n12/16/26 10:06 Sent C:\\DL\\other.arj\r\n");
  // The stamp is 12/01/26 00:00, earlier than every line of the log, so all six sends are new to
  // this run.
  board.WriteStamp(12, 1, 2026, 0, 0);
  RunResult run = board.Run();
  ASSERT_EQ(run.status, 0) << run.error;
  // Of the six sends only FOO.ZIP is raised: NOPE.ZIP twice and OTHER.ARJ wait, BAR.ZIP has text
  // where its counter would be, and PIC.GIF falls under NOCOUNT.
  EXPECT_EQ(run.output, " FOO.ZIP      [08] A file\n" + kBanner + " 1 Files Updated ....\n");
  // Areas without a drive are the host's: written as the host writes paths.
  const std::string sep = kWindowsHost ? "\\" : "/";
  // GONE is expected before EMPTY although areas.lst has them the other way round. The logged
  // C:\DL\other.arj appears as a bare name in capitals, and a count is given only for a name sent
  // more than once.
  const std::string summary =
      "zandrel: area GONE" + sep +
      " was passed over: the directory does not exist\n"
      "zandrel: area EMPTY" +
      sep +
      " was passed over: it holds no files.bbs\n"
      "zandrel: not counted now, as an area searched before the file's list (or any, when no list names it) was "
      "away: kept in zdlast.pos, and looked up again first by each run until the area is back (for at most 30 "
      "days):\n"
      "zandrel:   NOPE.ZIP (sent 2 times)\n"
      "zandrel:   OTHER.ARJ\n"
      "zandrel: not raised, as the counter is not a number where COUNTER [00] expects one:\n"
      "zandrel:   AREA" +
      sep +
      "files.bbs: BAR.ZIP      [Shareware] Try it\n"
      "zandrel: 1 sent file was left out by NOCOUNT, as set\n";
  // Only the end is compared, because a first run, having no record yet, also says before this
  // that the stamp decides.
  EXPECT_TRUE(run.error.ends_with(summary)) << run.error;

  // Nothing logged since: only the sends still waiting for GONE are said.
  RunResult again = board.Run();
  ASSERT_EQ(again.status, 0);
  // The whole text is compared this time, as the first run left its record. The 3 sends are
  // NOPE.ZIP twice and OTHER.ARJ once; BAR.ZIP and PIC.GIF were settled then and are not mentioned
  // again.
  EXPECT_EQ(again.error, "zandrel: area GONE" + sep +
                             " was passed over: the directory does not exist\nzandrel: area EMPTY" + sep +
                             " was passed over: it holds no files.bbs\n"
                             "zandrel: 3 sends kept by earlier runs still wait for an area that is away\n");
}

// Each row logs a send of a listed file that must not be counted, for a different reason. Finding
// nothing to count is still a success, so the status stays 0 and only standard error can tell a
// wrong setting from a quiet day.
TEST(SummaryTest, HintsWhenTheLogGaveNothingToCount) {
  struct Case {
    const char* what;
    std::string settings_extra, log;
    std::string said;
  } cases[] = {
      {"no line has a date", "", "Node 1 logon\r\nSent FOO.ZIP\r\n",
       "zandrel: none of the 2 log lines read begins with a date (mm/dd/yy hh:mm), so none was found logged after "
       "12/01/26 00:00: nothing was counted\n"},
      {"no line holds the marker", "SENDID sent:\r\n", "12/16/26 10:01 Node 1 logon\r\n12/16/26 10:02 Sent FOO.ZIP\r\n",
       "zandrel: none of the 2 log lines examined holds the SENDID marker \"sent:\" (matched as written, case and "
       "all)\n"},
      {"only sends left out by NOCOUNT: as asked, nothing to say", "NOCOUNT ZIP\r\n", "12/16/26 10:02 Sent FOO.ZIP\r\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.WriteSettings("log.txt", "areas.lst", c.settings_extra);
    board.Write("areas.lst", "AREA\r\n");
    board.Write("AREA/files.bbs", "FOO.ZIP      [07] A file\r\n");
    board.Write("log.txt", c.log);
    // This stamp is the date the first row's message quotes. It also lies before the dated lines
    // of the other rows, so those are examined and fail on the marker or on NOCOUNT, not on their
    // age.
    board.WriteStamp(12, 1, 2026, 0, 0);
    RunResult run = board.Run();
    ASSERT_EQ(run.status, 0) << run.error;
    EXPECT_TRUE(run.output.ends_with(kBanner + " 0 Files Updated ....\n")) << run.output;
    // After the note on why the stamp decides (no record yet), the hint.
    std::string error = run.error.substr(run.error.find('\n') + 1);
    // For the NOCOUNT row the rest must be empty. If standard error held no newline at all, npos +
    // 1 wraps to 0 and the text is compared whole.
    EXPECT_EQ(error, c.said);
  }
}

}  // namespace
