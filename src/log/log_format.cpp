/*
 * Turns a log line of any format into the same verdict, name and directory. Board lines go to
 * ExamineLogLine and get their directory from SentDirectory; the other formats' readers fill a
 * TransferEntry, from which name and directory are taken. The directory is a view, so the line
 * must outlive it.
 */
#include "log/log_format.h"

#include "log/download_entry.h"
#include "log/dsz_log.h"
#include "log/xfer_log.h"

std::string_view SentDirectory(const SettingsRecord& settings, const ShortText& line) {
  std::string_view text = line.View();
  size_t found = text.find(settings.SendMarker.View());
  if (found == std::string_view::npos) return std::string_view();
  std::string_view rest = text.substr(found + settings.SendMarker.View().size());
  size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::string_view();
  rest.remove_prefix(start);
  rest = rest.substr(0, rest.find_first_of(" \t"));
  // Walks back to just past the last separator: a bare "MOLE19S.ZIP" brings split to 0 and gives
  // an empty view.
  size_t split = rest.size();
  while (split > 0 && !IsPathSeparator(rest[split - 1])) --split;
  return rest.substr(0, split);
}

void ExamineLine(LogFormat format, const SettingsRecord& settings, const ShortText& line, bool cut, LogLine& out) {
  // The caller may reuse `out`, so an earlier line's directory is dropped first. The name is not:
  // after a transfer log's line that is no completed send it is still the earlier one.
  out.directory = std::string_view();
  if (format == LogFormat::kBoard) {
    switch (ExamineLogLine(settings, line, out.name)) {
      case LogLineVerdict::kNoMarker:
        out.verdict = TransferVerdict::kNotTransfer;
        return;
      case LogLineVerdict::kNoName:
        out.verdict = TransferVerdict::kNoName;
        return;
      case LogLineVerdict::kExcluded:
        out.verdict = TransferVerdict::kExcluded;
        return;
      case LogLineVerdict::kSentFile:
        out.verdict = TransferVerdict::kSentFile;
        out.directory = SentDirectory(settings, line);
        return;
    }
    return;
  }
  TransferEntry& entry = out.entry;
  out.verdict = format == LogFormat::kDszLog ? ExamineDszLogLine(settings, line.View(), cut, entry)
                                             : ExamineXferLogLine(settings, line.View(), cut, entry);
  // Only a send's name is wanted: most lines of a busy log are none.
  if (IsCompletedSend(out.verdict)) out.name = entry.name;
  if (out.verdict == TransferVerdict::kSentFile) out.directory = entry.directory;
}

RunStamp TransferLineStamp(LogFormat format, std::string_view line) {
  if (format == LogFormat::kXferLog) return XferLogStamp(line);
  return RunStamp{BadDate, BadTime};
}
