// The summary of what a run could not count, for standard error after its
// closing report: a sent file that no list names, an area that is not there,
// a counter that cannot be raised, or a log that gave nothing to count would
// otherwise pass without a word.
#ifndef ZANDREL_RUN_SUMMARY_REPORT_H_
#define ZANDREL_RUN_SUMMARY_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/run_summary.h"

// What the summary's hints need to know of the run besides the summary.
struct SummarySetting {
  std::string_view send_marker;       // SENDID
  std::string_view counter_template;  // COUNTER
  bool has_area_list = true;          // FLSEARCH is set
  std::string_view last_run;          // the stamp lines were passed over up to, "mm/dd/yy hh:mm"
  // The board reads more than one log, or one in another format than its
  // own: a line for each log (summary.logs) says what it gave, in place of
  // the hints about the log as a whole.
  bool per_log = false;
};

// The summary's lines, each "zandrel: ...", without a line end: a name, a
// path or a list line in one may hold any byte but CR and LF, for the line's
// writer to show. None when there is nothing to say. Sends left out by
// NOCOUNT are only mentioned beside something else: they are what the sysop
// asked for.
//
// Per log: "log N of M, PATH (FORMAT): E lines examined[, P passed over as
// logged before the last run]; S sends found, C counted[, K not counted
// (...)][; F sends failed or broken off][, R transfers no send (...)][, X
// lines cut short ...]", the format left out for the board's own.
std::vector<std::string> SummaryReport(const RunSummary& summary, const SummarySetting& setting);

#endif  // ZANDREL_RUN_SUMMARY_REPORT_H_
