// Which entry of the area list a log line's directory names. A log that
// writes the sent file with its directory (a transfer program's log always
// does, a board's SENDID line sometimes) says which area the file was sent
// from: it is looked up in that area's files.bbs first, so that two areas
// holding files of the same name are counted apart.
#ifndef ZANDREL_FILELIST_AREA_DIRECTORIES_H_
#define ZANDREL_FILELIST_AREA_DIRECTORIES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/settings_record.h"
#include "platform/file_system.h"

// A directory in the form that every spelling of it shares: a mapped drive
// replaced by its host directory, '/' read as '\', letters in upper case,
// separators doubled or trailing dropped. "C:\BBS\FILES\GAMES\" with
// ZANDREL_DRIVE_C=/home/sysop/dos and "/home/sysop/dos/bbs/files/games" give
// the same key. A drive no variable maps stays a drive ("D:\...").
std::string DirectoryKey(const DriveMap& drives, std::string_view directory);

// An area of the area list: its directory as a lookup names it (with its
// trailing backslash) and its place in the list, counted from 0 over every
// line.
struct AreaEntry {
  std::string area;
  uint32_t rank = 0;
};

class AreaDirectories {
 public:
  explicit AreaDirectories(const DriveMap& drives) : drives_(drives) {}

  // Reads the area list FLSEARCH names, once for the run. A list that cannot
  // be read, or an entry cut short, names no area here: the names are then
  // looked up by the lookup's own reading, which says what is wrong.
  void Load(const SettingsRecord& settings, FileSystem& files);

  // The first area whose directory is `directory` (as a log line writes it,
  // with or without its last separator); null when none is, or `directory`
  // is empty. Remembers its answers, as a log names few directories often.
  const AreaEntry* Find(std::string_view directory);

 private:
  const DriveMap& drives_;
  std::vector<AreaEntry> areas_;
  std::unordered_map<std::string, size_t> by_key_;  // the first area of each key
  std::unordered_map<std::string, const AreaEntry*> asked_;
};

#endif  // ZANDREL_FILELIST_AREA_DIRECTORIES_H_
