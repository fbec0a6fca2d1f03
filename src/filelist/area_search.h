// Finding a sent file in the board's file areas, in the order of the area
// list (FLSEARCH): the first line, in the first area whose files.bbs has one,
// whose first word upper-cased is the file's name.
#ifndef ZANDREL_FILELIST_AREA_SEARCH_H_
#define ZANDREL_FILELIST_AREA_SEARCH_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/run_summary.h"
#include "base/settings_record.h"
#include "base/short_text.h"
#include "base/status.h"
#include "filelist/area_directories.h"
#include "platform/file_system.h"

class LookupMemory;
class TextReader;

// An area passed over as away: not there now, but its list may well be
// again (a disk or a share not mounted, a drive not mapped, a directory
// refused). An area whose directory is there without a files.bbs is not.
enum class AwayArea : uint8_t {
  kNone,
  kNoDirectory,
  kUnmappedDrive,
  kRefused,  // its directory may not be looked into (or could not be)
};

// Where the first line that lists a name was found.
struct ListedLine {
  uint32_t number = 0;    // counted from 1; 0 when no area lists the name
  uint64_t offset = 0;    // where the line starts in its list
  std::string area;       // the area's directory with its trailing backslash
  std::string list_path;  // area + "files.bbs"
  ShortText line;         // the line's first 255 characters
  FileIdentity read_as;   // the list's identity as it was searched
  // The first area passed over as away before the one that lists the name
  // (or before none did): that area might have listed it first.
  AwayArea away = AwayArea::kNone;
  std::string away_area;
};

// Looks `name` (a cleaned name, "FOO.ZIP") up in the areas of the area list.
// An area is passed over when its files.bbs is missing or not a plain file
// (and, when `summary` is given, named there, once, with why); the first
// one passed over as away is in `found.away`. An empty FLSEARCH names no
// areas. An area whose path holds a NUL byte fails (3): the system would
// end its path early and name another file.
//
// Without `memory` the area list and every list up to the one that names the
// file are read afresh. With it, what earlier lookups read of them is used
// while each file keeps the identity it was read in (one look at its state
// tells), and what this lookup reads is kept there: the result is the same,
// but a lookup reads only what changed.
//
// With `first`, the area a log line named the file's directory of is
// searched before the others: a file of the same name in an area listed
// earlier is another file. When that area is away, the lookup ends there (the
// send waits for it); when it does not list the name, the others are
// searched in their order.
Status FindDownload(const SettingsRecord& settings, FileSystem& files, const ShortText& name, ListedLine& found,
                    RunSummary* summary = nullptr, LookupMemory* memory = nullptr, const AreaEntry* first = nullptr);

// The number (from 1) of the first line of `list`, read from where it stands,
// that lists `name`, with its first 255 characters in `line` and, when asked,
// where it starts in `offset`; 0 when none does.
Status FindListedLine(TextReader& list, const ShortText& name, uint32_t& number, ShortText& line,
                      uint64_t* offset = nullptr);

// True when the line's first word, upper-cased, is `name`.
bool ListsName(std::string_view line, const ShortText& name);

#endif  // ZANDREL_FILELIST_AREA_SEARCH_H_
