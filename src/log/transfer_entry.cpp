#include "log/transfer_entry.h"

#include "log/download_entry.h"

namespace {

// Sets the path of `entry` (a view into the line) and splits it.
void SetTransferPath(std::string_view path, TransferEntry& entry) {
  // The same separators CleanFileName drops the path at, so that `file` is
  // exactly what the name is cleaned from.
  size_t split = path.size();
  while (split > 0 && !IsPathSeparator(path[split - 1])) --split;
  entry.path = path;
  entry.directory = path.substr(0, split);
  entry.file = path.substr(split);
}

}  // namespace

void ClearTransferEntry(TransferEntry& entry) {
  entry.path = entry.directory = entry.file = std::string_view();
  entry.name.length = 0;
}

TransferVerdict TakeSentFile(const SettingsRecord& settings, std::string_view path, TransferEntry& entry) {
  SetTransferPath(path, entry);
  entry.name = CleanFileName(ShortText(entry.file));
  LogLineVerdict verdict = JudgeSentName(settings, entry.name);
  if (verdict == LogLineVerdict::kNoName) return TransferVerdict::kNoName;
  if (verdict == LogLineVerdict::kExcluded) return TransferVerdict::kExcluded;
  return TransferVerdict::kSentFile;
}
