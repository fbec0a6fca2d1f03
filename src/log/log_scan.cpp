/*
 * Turns the fixed columns of a log line into the global LogStamp, which StampIsNewer then compares
 * with the global LastRun.
 */
#include "log/log_scan.h"

#include "run/globals.h"
#include "settings/date_time.h"

namespace {

// Columns count from 1 and `last` is included: 10 to 14 of a 12-character line gives its last
// three characters.
ShortText Columns(const ShortText& line, int first, int last) {
  if (line.length < first) return ShortText();
  int end = line.length < last ? line.length : last;
  return ShortText(std::string_view(line.chars + first - 1, end - first + 1));
}

}  // namespace

void SetLogStampStart() {
  LogStamp.date = DateFromText(ShortText("mm/dd/yy"), ShortText("01/01/80"));
  LogStamp.time = TimeFromText(ShortText("hh:mm"), ShortText("00:00"));
}

bool HasStampShape(const ShortText& line) { return line.length > 11 && line.At(3) == '/'; }

void ParseLogStamp(const ShortText& line) {
  LogStamp.time = TimeFromText(ShortText("hh:mm"), Columns(line, 10, 14));
  LogStamp.date = DateFromText(ShortText("mm/dd/yy"), Columns(line, 1, 8));
}

// Time decides only between equal dates; an equal stamp is not newer.
bool StampIsNewer() {
  return LastRun.date < LogStamp.date || (LastRun.date == LogStamp.date && LastRun.time < LogStamp.time);
}
