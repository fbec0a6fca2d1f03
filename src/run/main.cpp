// Zandrel's entry. A run takes no arguments: everything comes from
// ZANDREL.CFG. The options only print what a person asks of any command,
// check what a run would read, or make a run that writes nothing.
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "run/board_check.h"
#include "run/environment_drives.h"
#include "run/run_sequence.h"
#include "zandrel_version.h"

namespace {

// As sysexits.h has them: a command used wrongly, and output that could not
// be written. No run-time error gives either.
constexpr int kUsageStatus = 64;
constexpr int kOutputStatus = kCheckOutputFailed;

constexpr std::string_view kUsageLine = "Usage: zandrel [--check | --dry-run | --help | --version]";

constexpr std::string_view kUsage =
    "Usage: zandrel [--check | --dry-run | --help | --version]\n"
    "\n"
    "Counts downloads on a bulletin board: reads the board's activity log, picks\n"
    "out the lines that record a file sent to a caller, and raises that file's\n"
    "download counter in the board's file lists (files.bbs). Each run counts\n"
    "only what the log gained since the last run.\n"
    "\n"
    "  --check    read the settings, the log, the area list and the lists as a\n"
    "             run would, write nothing, and say what would keep a run from\n"
    "             counting\n"
    "  --dry-run  run as usual and show the lines a run would raise, with the\n"
    "             counters it would write, but write nothing: no list, no\n"
    "             zdlast.run, no zdlast.pos\n"
    "  --help     print this text\n"
    "  --version  print the program's name and version\n"
    "\n"
    "The settings are read from ZANDREL.CFG in the directory ZANDREL_HOME names,\n"
    "or beside the program when it is not set; the last-run stamp zdlast.run,\n"
    "the record zdlast.pos and the lock zandrel.lck are kept there too.\n"
    "\n"
    "Environment:\n"
    "  ZANDREL_HOME     the board's directory, which holds ZANDREL.CFG\n"
    "  ZANDREL_DRIVE_X  the host directory that holds DOS drive X: (C, D, ...),\n"
    "                   for paths such as C:\\BBS\\ACTIVITY.LOG in the settings\n"
    "\n"
    "Exit status:\n"
    "  0         the run was complete (or --help, --version; --check: a run\n"
    "            can count)\n"
    "  2 to 5,   a file operation failed, with \"Runtime error NNN at SSSS:OOOO.\":\n"
    "  100, 101  2 file not found, 3 path not found, 4 too many open files,\n"
    "            5 access denied, 100 a record file too short, 101 a write\n"
    "            stopped short (a full disk); why is told on standard error\n"
    "  64        an unknown argument\n"
    "  74        --help, --version or --check could not write their output\n"
    "  78        --check: a run cannot count\n"
    "  255       stopped by Ctrl-C or SIGTERM\n"
    "\n"
    "See zandrel(1) for the settings file and the failure places.\n";

// Prints what an option asks for: its exit status, 74 when the text could
// not be written (a full disk, a closed pipe), as a script must know.
int Print(Process& process, std::string_view text) { return process.WriteStdout(text) ? 0 : kOutputStatus; }

// The options, before any file is touched. -1 when a run is to follow, -2
// for the settings check, -3 for a dry run.
int HandleArguments(int argc, char** argv, Process& process) {
  if (argc < 2) return -1;
  std::string_view first = argv[1];
  if (argc == 2 && (first == "--help" || first == "-h")) return Print(process, kUsage);
  if (argc == 2 && first == "--version") return Print(process, "Zandrel " ZANDREL_VERSION "\n");
  if (argc == 2 && first == "--check") return -2;
  if (argc == 2 && first == "--dry-run") return -3;
  std::string_view second = argc > 2 ? argv[2] : "";
  if (argc == 3 && (first == "--check" || first == "--dry-run") && (second == "--check" || second == "--dry-run") &&
      first != second) {
    process.WriteStderrLine(
        "zandrel: --check and --dry-run go one at a time: --check looks the board over, --dry-run then shows what "
        "a run would raise");
    process.WriteStderrLine(kUsageLine);
    return kUsageStatus;
  }
  std::string_view wrong = first;
  if (first == "--help" || first == "-h" || first == "--version" || first == "--check" || first == "--dry-run") {
    wrong = second;
  }
  process.WriteStderrLine("zandrel: unknown argument '" + std::string(wrong) +
                          "': a run takes no arguments, its settings come from ZANDREL.CFG");
  process.WriteStderrLine(kUsageLine);
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<Process> process = NewHostProcess(argv[0]);
  int option = HandleArguments(argc, argv, *process);
  if (option >= 0) return option;
  DriveMap drives = DrivesFromEnvironment(*process);
  std::unique_ptr<FileSystem> files = NewHostFileSystem(drives);
  std::unique_ptr<Clock> clock = NewHostClock();
  std::unique_ptr<Terminal> terminal = NewHostTerminal();
  Env env{*files, *clock, *process, *terminal};
  if (option == -2) return CheckBoard(env, drives);
  return RunZandrel(env, option == -3 ? RunMode::kDryRun : RunMode::kCount);
}
