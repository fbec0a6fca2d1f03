// The summary of what a run could not count, for standard error after its
// closing report: a sent file that no list names, an area that is not there,
// a counter that cannot be raised, or a log that gave nothing to count would
// otherwise pass without a word.
#ifndef ZANDREL_RUN_SUMMARY_REPORT_H_
#define ZANDREL_RUN_SUMMARY_REPORT_H_

#include <string>
#include <string_view>

#include "base/run_summary.h"

// What the summary's hints need to know of the run besides the summary.
struct SummarySetting {
  std::string_view send_marker;       // SENDID
  std::string_view counter_template;  // COUNTER
  bool has_area_list = true;          // FLSEARCH is set
  std::string_view last_run;          // the stamp lines were passed over up to, "mm/dd/yy hh:mm"
};

// The summary's lines, each "zandrel: ...\n"; empty when there is nothing to
// say. Sends left out by NOCOUNT are only mentioned beside something else:
// they are what the sysop asked for.
std::string SummaryReport(const RunSummary& summary, const SummarySetting& setting);

#endif  // ZANDREL_RUN_SUMMARY_REPORT_H_
