#include "log/xfer_log.h"

#include <cstring>

#include "settings/date_time.h"

namespace {

// 1 to 12 for Jan to Dec, in any case; 0 for anything else.
int MonthOf(std::string_view field) {
  if (field.size() != 3) return 0;
  // The three letters, raised, as one number: compared at once, as every
  // line of the log has one.
  uint32_t key = 0;
  for (char c : field) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    key = key << 8 | static_cast<uint8_t>(c);
  }
  constexpr auto kKey = [](const char(&name)[4]) {
    return uint32_t{static_cast<uint8_t>(name[0])} << 16 | uint32_t{static_cast<uint8_t>(name[1])} << 8 |
           static_cast<uint8_t>(name[2]);
  };
  switch (key) {
    case kKey("JAN"):
      return 1;
    case kKey("FEB"):
      return 2;
    case kKey("MAR"):
      return 3;
    case kKey("APR"):
      return 4;
    case kKey("MAY"):
      return 5;
    case kKey("JUN"):
      return 6;
    case kKey("JUL"):
      return 7;
    case kKey("AUG"):
      return 8;
    case kKey("SEP"):
      return 9;
    case kKey("OCT"):
      return 10;
    case kKey("NOV"):
      return 11;
    case kKey("DEC"):
      return 12;
    default:
      return 0;
  }
}

// The value of a field of at most four digits.
int SmallNumber(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

DayNumber DateOf(std::string_view month_field, std::string_view day, std::string_view year) {
  int month = MonthOf(month_field);
  if (month == 0 || day.size() > 2 || !IsDigits(day) || year.size() != 4 || !IsDigits(year)) return BadDate;
  // Two-digit years stand for 1980-2079 elsewhere; a year written in full
  // before 1900 is none of those, nor a date the stamp can hold.
  if (SmallNumber(year) < 1900) return BadDate;
  return DayNumberOf(SmallNumber(day), month, SmallNumber(year));
}

DayTime TimeOf(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return BadTime;
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    std::string_view two = text.substr(3 * i, 2);
    if (!IsDigits(two)) return BadTime;
    parts[i] = SmallNumber(two);
  }
  return TimeIsValid(parts[0], parts[1], parts[2]) ? DayTimeOf(parts[0], parts[1], parts[2]) : BadTime;
}

// Reads current-time, the first five fields; false when the line has fewer.
bool TakeStamp(std::string_view& rest, RunStamp& stamp) {
  // As servers write it, "Www Mmm dd hh:mm:ss yyyy" with the day filled by
  // a blank to two places, each part stands at its own columns: read there,
  // the same fields as below, without walking the line to find them.
  std::string_view t = rest;
  auto solid = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      if (t[i] == ' ') return false;
    }
    return true;
  };
  if (t.size() > 24 && t[3] == ' ' && t[7] == ' ' && t[10] == ' ' && t[19] == ' ' && t[24] == ' ' && solid(0, 3) &&
      solid(4, 7) && solid(9, 10) && solid(11, 19) && solid(20, 24)) {
    std::string_view day = t[8] == ' ' ? t.substr(9, 1) : t.substr(8, 2);
    stamp = RunStamp{DateOf(t.substr(4, 3), day, t.substr(20, 4)), TimeOf(t.substr(11, 8))};
    rest.remove_prefix(24);
    return true;
  }
  TakeField(rest);  // the day of the week
  std::string_view month = TakeField(rest), day = TakeField(rest);
  std::string_view time = TakeField(rest), year = TakeField(rest);
  if (year.empty()) return false;
  stamp = RunStamp{DateOf(month, day, year), TimeOf(time)};
  return true;
}

bool IsActionFlag(char c) { return c == 'C' || c == 'U' || c == 'T' || c == '_'; }

// True when `text` from `at` holds transfer-type, special-action-flag,
// direction and access-mode, each in its form and followed by one blank,
// and then a username; `direction` is then the direction.
bool TransferFieldsAt(std::string_view text, size_t at, char& direction) {
  size_t n = text.size(), i = at;
  if (i + 1 >= n || (text[i] != 'a' && text[i] != 'b') || text[i + 1] != ' ') return false;
  i += 2;
  size_t flags = i;
  while (i < n && IsActionFlag(text[i])) ++i;
  if (i == flags || i >= n || text[i] != ' ') return false;
  ++i;
  if (i + 1 >= n || (text[i] != 'o' && text[i] != 'i' && text[i] != 'd') || text[i + 1] != ' ') return false;
  direction = text[i];
  i += 2;
  if (i + 1 >= n || (text[i] != 'a' && text[i] != 'g' && text[i] != 'r') || text[i + 1] != ' ') return false;
  return i + 2 < n;
}

// The verdict on a line whose first eight fields were read, `rest` holding
// what follows them: the blank that ends file-size, then the path and the
// other fields.
TransferVerdict ExamineRest(const SettingsRecord& settings, std::string_view rest, TransferEntry& entry) {
  if (rest.size() < 2) return TransferVerdict::kNotTransfer;
  std::string_view fields = rest.substr(1);
  std::string_view status = TakeLastField(fields);
  TakeLastField(fields);  // authenticated-user-id
  TakeLastField(fields);  // authentication-method
  std::string_view service = TakeLastField(fields);
  if (service.empty() || status.size() != 1 || (status[0] != 'c' && status[0] != 'i')) {
    return TransferVerdict::kNotTransfer;
  }
  // The path ends at the last blank where the four short fields follow: a
  // blank in the path comes before it, one in a guest's ID string after.
  char direction = 0;
  size_t end = fields.size();
  do {
    end = end == 0 ? std::string_view::npos : fields.rfind(' ', end - 1);
    if (end == std::string_view::npos || end == 0) return TransferVerdict::kNotTransfer;
  } while (!TransferFieldsAt(fields, end + 1, direction));
  std::string_view path = fields.substr(0, end);
  if (direction != 'o' || status[0] != 'c') {
    SetTransferPath(path, entry);
    return direction != 'o' ? TransferVerdict::kNotSent : TransferVerdict::kFailed;
  }
  return TakeSentFile(settings, path, entry);
}

}  // namespace

RunStamp XferLogStamp(std::string_view line) {
  RunStamp stamp{BadDate, BadTime};
  TakeStamp(line, stamp);
  return stamp;
}

TransferVerdict ExamineXferLogLine(const SettingsRecord& settings, std::string_view line, bool cut,
                                   TransferEntry& entry) {
  ClearTransferEntry(entry);
  std::string_view rest = line;
  RunStamp stamp;
  if (!TakeStamp(rest, stamp)) return TransferVerdict::kNotTransfer;
  TakeField(rest);                                                    // transfer-time
  TakeField(rest);                                                    // remote-host
  if (TakeField(rest).empty()) return TransferVerdict::kNotTransfer;  // file-size
  TransferVerdict verdict = cut ? TransferVerdict::kCutShort : ExamineRest(settings, rest, entry);
  if (verdict != TransferVerdict::kNotTransfer) entry.stamp = stamp;
  return verdict;
}
