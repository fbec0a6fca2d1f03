// Going on in the log from where the last run stopped: whether the progress
// record was made on this very log, and where in it to go on.
#ifndef ZANDREL_LOG_LOG_POSITION_H_
#define ZANDREL_LOG_LOG_POSITION_H_

#include <cstdint>
#include <string>

#include "base/short_text.h"
#include "base/status.h"
#include "platform/file_system.h"
#include "settings/progress_record.h"

struct ResumePoint {
  // False: the log is read from its start and the last-run stamp decides
  // which lines are new, as without a record; `why_not` says why.
  bool resume = false;
  std::string why_not;
  uint64_t offset = 0;  // where reading goes on
  // The line at `offset` is the last run's unended last line, since grown:
  // it is examined whole, but `tail_name` is not counted again.
  bool tail_grown = false;
  ShortText tail_name;
};

// Decides where this run goes on in `log`, the log as opened (null when it
// is read from standard input), from the last run's `record` (`found` false
// when there was none, `valid` false when it was damaged).
Status DecideResume(ReadableFile* log, const ProgressRecord& record, bool found, bool valid, ResumePoint& point);

// Sets the record's log identity, offset and fingerprint, with no unended
// last line: every line before `offset` of `log` is counted.
Status MarkPosition(ReadableFile& log, uint64_t offset, ProgressRecord& record);

#endif  // ZANDREL_LOG_LOG_POSITION_H_
