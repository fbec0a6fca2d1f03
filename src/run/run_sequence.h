// The run from start to end: settings, last-run stamp, the log read in its skip
// and count phases, the new stamp, and the closing report.
#ifndef ZANDREL_RUN_RUN_SEQUENCE_H_
#define ZANDREL_RUN_RUN_SEQUENCE_H_

struct Env;

// A run counts; a dry run takes every step a run takes, on a file system that
// keeps what it writes in memory (platform/overlay_file_system.h), so it
// echoes the lines a run would raise, with the values it would write them
// with, and writes nothing: no list, stamp or record, nor the board's lock
// file. It ends with its own last report line and says on standard error that
// nothing was written.
enum class RunMode { kCount, kDryRun };

// Runs the whole program on `env` and returns its exit status: 0 after a
// complete run; after a failed file operation the DOS error number, with
// "Runtime error NNN at SSSS:OOOO." on standard output; after a break 255,
// with "^C". The screen, if it was shown, is taken down before either report.
int RunZandrel(Env& env, RunMode mode = RunMode::kCount);

#endif  // ZANDREL_RUN_RUN_SEQUENCE_H_
