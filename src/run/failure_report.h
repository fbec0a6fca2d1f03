// What a person needs to mend a failed run, for standard error after the
// "Runtime error" line: which file, as the settings name it and as found on
// this machine, what the run was doing, the system's reason, and a hint where
// the fix is plain (where the settings file was looked for, the variable that
// maps a drive).
#ifndef ZANDREL_RUN_FAILURE_REPORT_H_
#define ZANDREL_RUN_FAILURE_REPORT_H_

#include <string>
#include <vector>

#include "base/status.h"

class Process;

// One or two lines, each "zandrel: ...", without a line end: a path in one
// may hold any byte, for the line's writer to show. None for a success or a
// break. `process` gives the variables the hints name.
std::vector<std::string> ExplainFailure(const Status& status, Process& process);

#endif  // ZANDREL_RUN_FAILURE_REPORT_H_
