// libFuzzer target: one line of any bytes through the parser of a protocol
// driver's log (DSZLOG) or of an FTP server's transfer log (xferlog), with
// exclusion patterns taken from the input, and whether the line was cut.
// Each verdict, path and name, and an xferlog line's stamp, is checked
// against a plain reading of the same bytes: the line split into its
// blank-separated fields (and, for xferlog, matched whole by one regular
// expression), the name cleaned character by character, the date through the
// general picture conversion. Checked besides: the entry's views lie in the
// line, and a send's directory and file parts make up its path.
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings_record.h"
#include "log/dsz_log.h"
#include "log/transfer_entry.h"
#include "log/xfer_log.h"
#include "settings/date_time.h"
#include "support/fuzz_scratch.h"
#include "textutil/text_ops.h"

namespace {

// What the line should give.
struct Reading {
  TransferVerdict verdict = TransferVerdict::kNotTransfer;
  std::string path;
  std::string name;
};

struct Field {
  std::string text;
  size_t start, end;  // in the line
};

std::vector<Field> Fields(const std::string& line, size_t from) {
  std::vector<Field> fields;
  size_t i = from;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = line.find(' ', i);
    if (end == std::string::npos) end = line.size();
    fields.push_back({line.substr(i, end - i), i, end});
    i = end;
  }
  return fields;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

constexpr std::string_view kAllowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.#$%&-@^_~!{}";

bool PatternMatches(std::string pattern, std::string extension) {
  pattern = std::string(UpperText(ShortText(pattern)).View());
  extension = std::string(UpperText(ShortText(extension)).View());
  pattern = pattern.substr(0, pattern.find('*'));
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '?') continue;
    if (i >= extension.size() || extension[i] != pattern[i]) return false;
  }
  return true;
}

// A completed send of `path`: its name, and whether it is looked up.
void ReadSend(const std::string& path, const std::vector<std::string>& excludes, Reading& reading) {
  reading.path = path;
  size_t split = path.find_last_of("\\/:");
  std::string file = split == std::string::npos ? path : path.substr(split + 1);
  for (char c : file) {
    char upper = UpperChar(c);
    if (kAllowed.find(upper) != std::string_view::npos || static_cast<unsigned char>(upper) >= 128) {
      reading.name += upper;
    }
  }
  reading.verdict = TransferVerdict::kSentFile;
  if (reading.name.find('.') == std::string::npos) {
    reading.verdict = TransferVerdict::kNoName;
    return;
  }
  std::string extension = reading.name.substr(reading.name.rfind('.') + 1, 3);
  for (const auto& pattern : excludes) {
    if (PatternMatches(pattern, extension)) reading.verdict = TransferVerdict::kExcluded;
  }
}

Reading ReadDsz(const std::string& line, bool cut, const std::vector<std::string>& excludes) {
  Reading reading;
  char code = line.empty() ? 0 : line[0];
  bool letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
  if (line.size() < 2 || !letter || line[1] != ' ') return reading;
  std::vector<Field> f = Fields(line, 1);
  if (f.size() < 9) return reading;
  if (!AllDigits(f[0].text) || !AllDigits(f[1].text) || f[2].text != "bps" || !AllDigits(f[3].text) ||
      f[4].text != "cps" || !AllDigits(f[5].text) || f[6].text != "errors" || !AllDigits(f[7].text) ||
      !AllDigits(f[8].text)) {
    return reading;
  }
  bool send = code == 'Z' || code == 'S';
  TransferVerdict other = code == 'E' || code == 'L' ? TransferVerdict::kFailed : TransferVerdict::kNotSent;
  if (cut) {
    reading.verdict = send ? TransferVerdict::kCutShort : other;
    return reading;
  }
  if (f.size() < 11) return reading;
  std::string serial = f.back().text;
  if (!AllDigits(serial[0] == '-' ? serial.substr(1) : serial)) return reading;
  std::string path = line.substr(f[9].start, f[f.size() - 2].end - f[9].start);
  if (!send) {
    reading.verdict = other;
    reading.path = path;
    return reading;
  }
  ReadSend(path, excludes, reading);
  return reading;
}

RunStamp ReadStamp(const std::string& line) {
  std::vector<Field> f = Fields(line, 0);
  if (f.size() < 5) return RunStamp{BadDate, BadTime};
  static const std::string kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::string month = f[1].text;
  for (char& c : month) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  int month_number = 0;
  for (int m = 0; m < 12; ++m) {
    if (month == kMonths[m]) month_number = m + 1;
  }
  const std::string& day = f[2].text;
  const std::string& time = f[3].text;
  const std::string& year = f[4].text;
  RunStamp stamp{BadDate, BadTime};
  if (month_number && day.size() <= 2 && AllDigits(day) && year.size() == 4 && AllDigits(year) &&
      std::stoi(year) >= 1900) {
    std::string text = (day.size() == 1 ? "0" + day : day) + "/" + (month_number < 10 ? "0" : "") +
                       std::to_string(month_number) + "/" + year;
    stamp.date = DateFromText(ShortText("dd/mm/yyyy"), ShortText(text));
  }
  bool shaped = time.size() == 8 && time[2] == ':' && time[5] == ':' && AllDigits(time.substr(0, 2)) &&
                AllDigits(time.substr(3, 2)) && AllDigits(time.substr(6, 2));
  if (shaped) stamp.time = TimeFromText(ShortText("hh:mm:ss"), ShortText(time));
  return stamp;
}

Reading ReadXfer(const std::string& line, bool cut, const std::vector<std::string>& excludes) {
  Reading reading;
  if (cut) {
    if (Fields(line, 0).size() >= 8) reading.verdict = TransferVerdict::kCutShort;
    return reading;
  }
  // Eight fields, the path after the one blank that ends the eighth, the
  // four short fields where they stand last, a username (not blanks alone),
  // and four fields.
  static const std::regex kLine(
      "^ *([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) "
      "([\\s\\S]+) ([ab]) ([CUT_]+) ([oid]) ([agr]) ([\\s\\S]*?[^ ]) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) *$");
  std::smatch match;
  if (!std::regex_match(line, match, kLine)) return reading;
  std::string status = match[18].str();
  if (status != "c" && status != "i") return reading;
  std::string path = match[9].str();
  if (match[12].str() != "o" || status != "c") {
    reading.verdict = match[12].str() != "o" ? TransferVerdict::kNotSent : TransferVerdict::kFailed;
    reading.path = path;
    return reading;
  }
  ReadSend(path, excludes, reading);
  return reading;
}

bool Within(std::string_view view, const std::string& line) {
  return view.empty() || (view.data() >= line.data() && view.data() + view.size() <= line.data() + line.size());
}

// Kept from input to input, as a run keeps it from line to line: nothing of
// one line may leak into the next.
TransferEntry entry;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A byte of choices (format, cut, number of patterns) and up to three
  // patterns of 3 bytes lead the input.
  if (size < 1) return 0;
  bool xfer = data[0] & 1, cut = data[0] & 2;
  size_t patterns = (data[0] >> 2) % 4, head = 1 + 3 * patterns;
  if (size < head) return 0;
  SettingsRecord settings;
  std::vector<std::string> excludes;
  for (size_t i = 0; i < patterns; ++i) {
    excludes.emplace_back(reinterpret_cast<const char*>(data + 1 + 3 * i), 3);
    settings.ExcludeList[i] = ShortText(excludes.back());
  }
  settings.ExcludeCount = static_cast<int16_t>(patterns);
  std::string line(reinterpret_cast<const char*>(data + head), size - head);
  if (line.size() > ShortText::kMax) line.resize(ShortText::kMax);

  Reading want = xfer ? ReadXfer(line, cut, excludes) : ReadDsz(line, cut, excludes);
  TransferVerdict got =
      xfer ? ExamineXferLogLine(settings, line, cut, entry) : ExamineDszLogLine(settings, line, cut, entry);
  FUZZ_CHECK(got == want.verdict);
  FUZZ_CHECK(entry.path == want.path);
  FUZZ_CHECK(std::string(entry.name.View()) == want.name);
  FUZZ_CHECK(Within(entry.path, line) && Within(entry.directory, line) && Within(entry.file, line));
  // Only a send's path is split.
  if (IsCompletedSend(got)) {
    FUZZ_CHECK(std::string(entry.directory) + std::string(entry.file) == want.path);
  } else {
    FUZZ_CHECK(entry.directory.empty() && entry.file.empty());
  }
  FUZZ_CHECK(entry.file.find_first_of("\\/:") == std::string_view::npos);
  if (xfer) {
    RunStamp stamp = XferLogStamp(line);
    RunStamp plain = ReadStamp(line);
    FUZZ_CHECK(stamp.date == plain.date && stamp.time == plain.time);
  }
  return 0;
}
