// Going on in the log from where the last run stopped: which file holds the
// place the progress record keeps (the log itself, or the file a rotation
// made of it), and where in it to go on.
#ifndef ZANDREL_LOG_LOG_POSITION_H_
#define ZANDREL_LOG_LOG_POSITION_H_

#include <cstdint>
#include <memory>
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
  // The log was rotated since: the place is in `rotated`, the file beside it
  // that was the log (its path in DOS form in `rotated_path`), to be read to
  // its end from `offset`; then the log is counted from its start.
  std::unique_ptr<ReadableFile> rotated;
  std::string rotated_path;
};

// Decides where this run goes on from the last run's `place` (`found` false
// when there was no record, `valid` false when it was damaged). `log` is the
// log as opened from `log_path` (null when it is read from standard input).
// When the log no longer holds the place, the files in its directory whose
// names begin with its own (compressed ones, .gz .bz2 .xz .zst .Z, excepted)
// are looked at for the one that does.
Status DecideResume(FileSystem& files, const ShortText& log_path, ReadableFile* log, const LogPlace& place, bool found,
                    bool valid, ResumePoint& point);

// True when `file` holds the place: it is at least as long, holds the same
// bytes just before it, and begins with the same bytes (a place of an
// earlier record, which kept no head, must also be on the same inode).
Status HoldsPlace(ReadableFile& file, const LogPlace& place, bool& holds);

// The place at `offset` in `log`, with no unended last line: every line
// before it is counted.
Status MarkPosition(ReadableFile& log, uint64_t offset, LogPlace& place);

#endif  // ZANDREL_LOG_LOG_POSITION_H_
