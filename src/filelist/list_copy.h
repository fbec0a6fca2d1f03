// A list whose raised lines change length is written anew: copied through
// files.bak beside it, the raised lines in place of their old heads and every
// other byte as it was, then renamed over it.
#ifndef ZANDREL_FILELIST_LIST_COPY_H_
#define ZANDREL_FILELIST_LIST_COPY_H_

#include <cstdint>
#include <vector>

#include "base/short_text.h"
#include "base/status.h"
#include "filelist/staged_list.h"

class Directory;
class ReadableFile;

// Where the list's copy is written: files.bak beside `kept_at`, the file the
// list is kept in (a list shared through a symbolic link is replaced where it
// lies, so the link stays and every area keeps seeing it).
//
// Nothing may be lost or shared through the copy's name, so it is refused
// (5), before anything is written, when it is the list itself (the same file
// under another name, a hard link or a link's target), a symbolic link (never
// followed), a directory, or read-only. A files.bak a dead run left is
// cleared.
Status PrepareBackup(Directory& directory, std::string_view list_name);

// The copy's name beside the list.
inline constexpr std::string_view kBackupName = "files.bak";

// What writing a copy found.
struct ListCopy {
  bool owner_kept = true;  // the copy has the list's owner and group
  // How many of the list's bytes were copied, and their digest (Fnv1a), by
  // which a later look tells whether they still stand.
  uint64_t bytes_read = 0;
  uint64_t digest = 0;
};

// Writes files.bak in `directory` (made new, with the owner and mode of the
// list `list_name` where the host allows) with every byte of `list`, read from its start, but for the
// heads of `lines` (in rising order of offset), each replaced by its new
// head; then flushes it to disk. Whatever a writer that takes no lock appends
// to the list while it is copied is copied too, in its order, after the rest.
// `changed` is set, and nothing kept, when the list no longer holds what the
// lines say (an old head is not where it stood) or was changed other than by
// appending while it was copied.
Status WriteListCopy(Directory& directory, std::string_view list_name, ReadableFile& list,
                     const std::vector<StagedLine>& lines, ListCopy& copy, bool& changed);

// True when the first `bytes` of `file` are still those a copy read, with
// `digest`: a file that only grew since, by entries another writer appended.
bool StillBegins(ReadableFile& file, uint64_t bytes, uint64_t digest);

#endif  // ZANDREL_FILELIST_LIST_COPY_H_
