#include "log/dsz_log.h"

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

// Fields 2 to 7: bytes, speed "bps", throughput "cps", errors "errors",
// stoppages, block length. Each word is checked too, so that a line that
// only starts with a letter and a blank is not taken for a transfer.
bool TakeCounts(std::string_view& rest) {
  std::string_view bytes = TakeField(rest), speed = TakeField(rest), bps = TakeField(rest);
  std::string_view throughput = TakeField(rest), cps = TakeField(rest);
  std::string_view errors = TakeField(rest), errors_word = TakeField(rest);
  std::string_view stoppages = TakeField(rest), block = TakeField(rest);
  return IsDigits(bytes) && IsDigits(speed) && bps == "bps" && IsDigits(throughput) && cps == "cps" &&
         IsDigits(errors) && errors_word == "errors" && IsDigits(stoppages) && IsDigits(block);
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
    SetTransferPath(path, entry);
    return verdict;
  }
  return TakeSentFile(settings, path, entry);
}
