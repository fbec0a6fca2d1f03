// Log lines as time stamps: "mm/dd/yy hh:mm" in columns 1-14, and the test that
// tells the lines after the previous run from those before it.
#ifndef ZANDREL_LOG_LOG_STAMP_H_
#define ZANDREL_LOG_LOG_STAMP_H_

#include <cstdint>
#include <cstring>

#include "base/run_stamp.h"
#include "base/run_state.h"
#include "base/short_text.h"

// What ParseLogStamp remembers from line to line: a busy log writes many lines
// in one minute and thousands in one day, and their stamps need converting
// only once. A fresh memo remembers nothing.
struct StampMemo {
  bool remembered = false;
  uint64_t head = 0, tail = 0;  // columns 1-8 and 7-14 of the last full stamp
  RunStamp stamp = {BadDate, BadTime};
  uint64_t date_text = ~uint64_t{0};  // columns 1-8 of the last date converted
  DayNumber date = BadDate;
};

// LogStamp's value before the first line: 01/01/80 00:00.
void SetLogStampStart(RunState& run);

// True when the line may carry a stamp: at least 12 characters, '/' third.
inline bool HasStampShape(const ShortText& line) { return line.length > 11 && line.At(3) == '/'; }

// As ParseLogStamp, for a line whose columns 1-14 the memo does not hold.
void ParseNewLogStamp(RunState& run, StampMemo& memo, const ShortText& line);

// run.LogStamp from columns 10-14 (time) and 1-8 (date) of the line, whatever
// they hold: a date that does not convert is BadDate, a bad time BadTime, a
// time field cut short 00:00.
inline void ParseLogStamp(RunState& run, StampMemo& memo, const ShortText& line) {
  // The stamp depends on columns 1-14 alone: a line whose columns match the
  // last full stamp's has its stamp. This runs for every line of the log.
  if (memo.remembered && line.length >= 14) {
    uint64_t head, tail;
    std::memcpy(&head, line.chars, 8);
    std::memcpy(&tail, line.chars + 6, 8);
    if (head == memo.head && tail == memo.tail) {
      run.LogStamp = memo.stamp;
      return;
    }
  }
  ParseNewLogStamp(run, memo, line);
}

// True when LogStamp is later than LastRun (dates unsigned, times signed).
inline bool StampIsNewer(const RunState& run) {
  const RunStamp& last = run.LastRun;
  const RunStamp& log = run.LogStamp;
  return last.date < log.date || (last.date == log.date && last.time < log.time);
}

#endif  // ZANDREL_LOG_LOG_STAMP_H_
