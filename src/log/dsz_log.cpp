#include "log/dsz_log.h"

#include <cstring>

namespace {

// What the code letter makes of a line whose fields read: a send to be
// judged further (kSentFile), or why it is none.
TransferVerdict VerdictOfCode(char code) {
  switch (code) {
    case 'Z':
    case 'S':
      return TransferVerdict::kSentFile;
    case 'E':
    case 'L':
      return TransferVerdict::kFailed;
    default:
      return TransferVerdict::kNotSent;
  }
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The other side's serial number, or -1.
bool IsSerialNumber(std::string_view field) {
  if (!field.empty() && field[0] == '-') field.remove_prefix(1);
  return IsDigits(field);
}

// True when the next field of `rest` is one or more digits; `rest` is left
// after it. Read in one pass, as TakeField and IsDigits would read it in two:
// every line of the log has seven such fields.
bool TakeDigits(std::string_view& rest) {
  SkipBlanks(rest);
  size_t end = 0;
  while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
  bool digits = end > 0 && (end == rest.size() || rest[end] == ' ');
  rest.remove_prefix(end);
  return digits;
}

// True when the next field of `rest` is the word `N - 1` characters long;
// `rest` is left after it. Compared with a length known at compile time, as
// every line of the log has three of them.
template <size_t N>
bool TakeWord(std::string_view& rest, const char (&word)[N]) {
  SkipBlanks(rest);
  if (rest.size() < N - 1 || std::memcmp(rest.data(), word, N - 1) != 0) return false;
  rest.remove_prefix(N - 1);
  return rest.empty() || rest[0] == ' ';
}

// Fields 2 to 7: bytes, speed "bps", throughput "cps", errors "errors",
// stoppages, block length. Each word is checked too, so that a line that
// only starts with a letter and a blank is not taken for a transfer; the
// first that is not in its form ends the look.
bool TakeCounts(std::string_view& rest) {
  return TakeDigits(rest) && TakeDigits(rest) && TakeWord(rest, "bps") && TakeDigits(rest) && TakeWord(rest, "cps") &&
         TakeDigits(rest) && TakeWord(rest, "errors") && TakeDigits(rest) && TakeDigits(rest);
}

}  // namespace

TransferVerdict ExamineDszLogLine(const SettingsRecord& settings, std::string_view line, bool cut,
                                  TransferEntry& entry) {
  ClearTransferEntry(entry);
  if (line.size() < 2 || !IsAsciiLetter(line[0]) || line[1] != ' ') return TransferVerdict::kNotTransfer;
  std::string_view rest = line.substr(1);
  if (!TakeCounts(rest)) return TransferVerdict::kNotTransfer;
  TransferVerdict verdict = VerdictOfCode(line[0]);
  // What was read of a cut line ends inside its path or its serial number.
  if (cut) return verdict == TransferVerdict::kSentFile ? TransferVerdict::kCutShort : verdict;
  std::string_view serial = TakeLastField(rest);
  if (!IsSerialNumber(serial)) return TransferVerdict::kNotTransfer;
  // Between the block length and the serial number: the blanks that end the
  // one and start the other are no part of the path.
  SkipBlanks(rest);
  std::string_view path = rest;
  if (path.empty()) return TransferVerdict::kNotTransfer;
  if (verdict != TransferVerdict::kSentFile) {
    entry.path = path;
    return verdict;
  }
  return TakeSentFile(settings, path, entry);
}
