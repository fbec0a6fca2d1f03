#include "filelist/area_directories.h"

#include "platform/text_reader.h"
#include "textutil/text_ops.h"

namespace {

// Answers remembered, at most: a log naming more directories than this is
// answered afresh once it has.
constexpr size_t kMaxAsked = 4096;

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string DirectoryKey(const DriveMap& drives, std::string_view directory) {
  std::string full;
  if (directory.size() >= 2 && IsDriveLetter(directory[0]) && directory[1] == ':' &&
      !drives.Root(directory[0]).empty()) {
    full = drives.Root(directory[0]);
    full += '\\';
    full += directory.substr(2);
  } else {
    full = directory;
  }
  std::string key;
  key.reserve(full.size());
  for (char c : full) {
    if (c == '/') c = '\\';
    if (c == '\\' && !key.empty() && key.back() == '\\') continue;
    key += UpperChar(c);
  }
  // "C:\" and "\" keep theirs: without it they would name another directory.
  while (key.size() > 1 && key.back() == '\\' && !(key.size() == 3 && key[1] == ':')) key.pop_back();
  return key;
}

void AreaDirectories::Load(const SettingsRecord& settings, FileSystem& files) {
  areas_.clear();
  by_key_.clear();
  asked_.clear();
  if (settings.AreaListPath.Empty() || settings.AreaListPathCut) return;
  TextReader list;
  if (!list.Open(files, settings.AreaListPath).ok()) return;
  // Read as the lookup reads it (area_search.cpp), so that each entry's rank
  // is the one the lookup gives it.
  for (uint32_t rank = 0;; ++rank) {
    bool at_end = false;
    if (!list.AtEnd(at_end).ok() || at_end) break;
    ShortText entry;
    bool more = false;
    if (!list.ReadLineHead(entry, more).ok()) break;
    if (more && !list.SkipRestOfLine().ok()) break;
    ShortText word = NthWord(1, entry, kBlankOnly);
    std::string area(word.View());
    size_t start = entry.View().find_first_not_of(' ');
    bool cut = more && start != std::string_view::npos && entry.View().find(' ', start) == std::string_view::npos;
    if (cut || area.empty() || area.find('\0') != std::string::npos) continue;
    if (area.back() != '\\' && area.back() != ':') area += '\\';
    by_key_.emplace(DirectoryKey(drives_, area), areas_.size());
    areas_.push_back(AreaEntry{area, rank});
  }
  // Only read: nothing of it is lost if the close fails.
  list.Close().IgnoreError();
}

const AreaEntry* AreaDirectories::Find(std::string_view directory) {
  if (directory.empty() || areas_.empty()) return nullptr;
  std::string text(directory);
  if (auto it = asked_.find(text); it != asked_.end()) return it->second;
  auto found = by_key_.find(DirectoryKey(drives_, directory));
  const AreaEntry* entry = found == by_key_.end() ? nullptr : &areas_[found->second];
  if (asked_.size() >= kMaxAsked) asked_.clear();
  asked_.emplace(std::move(text), entry);
  return entry;
}
