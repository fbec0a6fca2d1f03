// What a line of a transfer program's log says of the file it names. Besides
// the board's own activity log, the protocol driver a node runs and the FTP
// server that serves the file areas each log one line per transfer, naming
// the file by its path; only a completed send to a caller counts.
#ifndef ZANDREL_LOG_TRANSFER_ENTRY_H_
#define ZANDREL_LOG_TRANSFER_ENTRY_H_

#include <cstdint>
#include <string_view>

#include "base/settings_record.h"
#include "base/short_text.h"

// What a transfer log's line is to the count, so a run can say why the lines
// it read were not counted. Ordered as a line is judged: the last three are
// completed sends.
enum class TransferVerdict : uint8_t {
  kNotTransfer,  // not laid out as a line of the log's format: garbage, a header, fields missing
  kCutShort,     // a send, perhaps, but the line runs past what was read and what decides lies there
  kNotSent,      // a transfer that is no send to a caller: a file received, or deleted
  kFailed,       // a send that did not complete: an error, the carrier lost, broken off
  kNoName,       // a completed send of a file whose name has no '.'
  kExcluded,     // a completed send of a file whose extension NOCOUNT leaves out
  kSentFile,     // a completed send, to be looked up in the file areas
};

// True for the verdicts of a send that completed (found, whether counted or
// not).
inline bool IsCompletedSend(TransferVerdict verdict) {
  return verdict == TransferVerdict::kNoName || verdict == TransferVerdict::kExcluded ||
         verdict == TransferVerdict::kSentFile;
}

// The file a transfer log's line names. The views point into the examined
// line, and are valid as long as it is.
struct TransferEntry {
  // The file's path as the line writes it, drive and directories included,
  // blanks too where the format lets a path hold them; empty when the line
  // was not read whole (kNotTransfer, kCutShort, and whatever else a line
  // said to be cut reads as).
  std::string_view path;
  // For the verdicts of a completed send (kNoName, kExcluded, kSentFile),
  // the path split: `directory` is its part up to and with its last '\',
  // '/' or ':' ("C:\BBS\FILES\", "/srv/ftp/", "C:"; empty when it has
  // none) and `file` the rest, so that directory + file is path. Empty for
  // the other verdicts, whose path nothing looks into: most lines of a busy
  // log are no send.
  std::string_view directory, file;
  // `file` as the lists write names (CleanFileName): set for the verdicts of
  // a completed send, empty otherwise.
  ShortText name;
};

// The fields of a transfer log's line are separated by blanks (a run of them
// where a writer pads a field to a width); a tab belongs to a field.
//
// The blanks before the next field of `rest`, which is left at the field.
inline void SkipBlanks(std::string_view& rest) {
  size_t start = 0;
  while (start < rest.size() && rest[start] == ' ') ++start;
  rest.remove_prefix(start);
}

// The next field of `rest`, which is left after it (at the blank that ends
// it, if any); empty when only blanks are left.
inline std::string_view TakeField(std::string_view& rest) {
  SkipBlanks(rest);
  // The field's end is searched for by memchr: fields of a transfer log are
  // of every width, and a loop that walks one character at a time mispredicts
  // its exit at nearly every field of every line.
  size_t end = rest.find(' ');
  if (end == std::string_view::npos) end = rest.size();
  std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

// As TakeField, from the end: the last field of `rest`, which is left before
// it, without the blanks between.
inline std::string_view TakeLastField(std::string_view& rest) {
  size_t end = rest.size();
  while (end > 0 && rest[end - 1] == ' ') --end;
  size_t start = end;
  while (start > 0 && rest[start - 1] != ' ') --start;
  std::string_view field = rest.substr(start, end - start);
  size_t keep = start;
  while (keep > 0 && rest[keep - 1] == ' ') --keep;
  rest = rest.substr(0, keep);
  return field;
}

// True for one or more of the digits 0-9 and nothing else.
inline bool IsDigits(std::string_view field) {
  if (field.empty()) return false;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Empties `entry` for the next line.
void ClearTransferEntry(TransferEntry& entry);

// For a line that records a completed send of the file at `path`: sets the
// path and the name, and judges the name as the board's own log's names are
// (JudgeSentName): kNoName, kExcluded or kSentFile.
TransferVerdict TakeSentFile(const SettingsRecord& settings, std::string_view path, TransferEntry& entry);

#endif  // ZANDREL_LOG_TRANSFER_ENTRY_H_
