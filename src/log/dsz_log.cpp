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

// True when `field` is the word `N - 1` characters long; compared with a
// length known at compile time, as every line of the log is.
template <size_t N>
bool IsWord(std::string_view field, const char (&word)[N]) {
  return field.size() == N - 1 && std::memcmp(field.data(), word, N - 1) == 0;
}

// Fields 2 to 7: bytes, speed "bps", throughput "cps", errors "errors",
// stoppages, block length. Each word is checked too, so that a line that
// only starts with a letter and a blank is not taken for a transfer; the
// first that is not in its form ends the look.
bool TakeCounts(std::string_view& rest) {
  return IsDigits(TakeField(rest)) && IsDigits(TakeField(rest)) && IsWord(TakeField(rest), "bps") &&
         IsDigits(TakeField(rest)) && IsWord(TakeField(rest), "cps") && IsDigits(TakeField(rest)) &&
         IsWord(TakeField(rest), "errors") && IsDigits(TakeField(rest)) && IsDigits(TakeField(rest));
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
  size_t start = 0;
  while (start < rest.size() && rest[start] == ' ') ++start;
  std::string_view path = rest.substr(start);
  if (path.empty()) return TransferVerdict::kNotTransfer;
  if (verdict != TransferVerdict::kSentFile) {
    entry.path = path;
    return verdict;
  }
  return TakeSentFile(settings, path, entry);
}
