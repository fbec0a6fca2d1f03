// Log lines as time stamps: "mm/dd/yy hh:mm" in columns 1-14, and the test that
// tells the lines after the previous run from those before it.
#ifndef ZANDREL_LOG_LOG_SCAN_H_
#define ZANDREL_LOG_LOG_SCAN_H_

#include <cstdint>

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
bool HasStampShape(const ShortText& line);

// run.LogStamp from columns 10-14 (time) and 1-8 (date) of the line, whatever
// they hold: a date that does not convert is BadDate, a bad time BadTime, a
// time field cut short 00:00.
void ParseLogStamp(RunState& run, StampMemo& memo, const ShortText& line);

// True when LogStamp is later than LastRun (dates unsigned, times signed).
bool StampIsNewer(const RunState& run);

#endif  // ZANDREL_LOG_LOG_SCAN_H_
