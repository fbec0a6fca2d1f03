#include "log/log_stamp.h"

#include <cstring>

#include "settings/date_time.h"

namespace {

int Digit(const ShortText& line, int pos) { return static_cast<unsigned char>(line.At(pos)) - '0'; }

// Two digits at pos and pos+1, or -1.
int TwoDigits(const ShortText& line, int pos) {
  int tens = Digit(line, pos), ones = Digit(line, pos + 1);
  if (static_cast<unsigned>(tens) > 9 || static_cast<unsigned>(ones) > 9) return -1;
  return tens * 10 + ones;
}

// Nearly every log line starts "mm/dd/yy hh:mm" with all ten digits in place;
// for those the conversion through the pictures reads exactly these numbers,
// so they are taken directly. Every other line goes the general way.
bool ParsePlainStamp(const ShortText& line, StampMemo& memo, RunStamp& stamp) {
  if (line.length < 14) return false;
  int month = TwoDigits(line, 1), day = TwoDigits(line, 4), year = TwoDigits(line, 7);
  int hours = TwoDigits(line, 10), minutes = TwoDigits(line, 13);
  if ((month | day | year | hours | minutes) < 0) return false;
  // As DayTimeOf, with seconds 0: only 23:60 reaches the next midnight.
  DayTime time = hours * 3600 + minutes * 60;
  stamp.time = hours > 23 || minutes > 60 ? BadTime : (time == 86400 ? 0 : time);
  uint64_t date_text;
  std::memcpy(&date_text, line.chars, sizeof date_text);
  if (date_text != memo.date_text) {
    memo.date = DayNumberOf(day, month, year);
    memo.date_text = date_text;
  }
  stamp.date = memo.date;
  return true;
}

ShortText Columns(const ShortText& line, int first, int last) {
  if (line.length < first) return ShortText();
  int end = line.length < last ? line.length : last;
  return ShortText(std::string_view(line.chars + first - 1, end - first + 1));
}

void ParseStamp(const ShortText& line, StampMemo& memo, RunStamp& stamp) {
  if (ParsePlainStamp(line, memo, stamp)) return;
  stamp.time = TimeFromText(ShortText("hh:mm"), Columns(line, 10, 14));
  stamp.date = DateFromText(ShortText("mm/dd/yy"), Columns(line, 1, 8));
}

}  // namespace

void SetLogStampStart(RunState& run) {
  run.LogStamp.date = DateFromText(ShortText("mm/dd/yy"), ShortText("01/01/80"));
  run.LogStamp.time = TimeFromText(ShortText("hh:mm"), ShortText("00:00"));
}

void ParseNewLogStamp(RunState& run, StampMemo& memo, const ShortText& line) {
  ParseStamp(line, memo, run.LogStamp);
  if (line.length >= 14) {
    std::memcpy(&memo.head, line.chars, 8);
    std::memcpy(&memo.tail, line.chars + 6, 8);
    memo.stamp = run.LogStamp;
    memo.remembered = true;
  }
}
