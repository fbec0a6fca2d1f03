// Writing a file list anew with some of its lines raised, through files.bak
// beside it, to be renamed over it.
#ifndef ZANDREL_FILELIST_LIST_REWRITE_H_
#define ZANDREL_FILELIST_LIST_REWRITE_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/short_text.h"
#include "base/status.h"
#include "filelist/counter_field.h"

class FileSystem;
class ReadableFile;

// The steps of a list's rewrite, as a failure's place names them.
enum ListRewriteStep : uint16_t {
  kFindList = 1,  // the file a linked list is kept in
  kCreateBackup,
  kOpenList,
  kReadCopiedLine,
  kWriteCopiedLine,
  kReadRaisedLine,
  kWriteRaisedLine,
  kCopyRestOfLine,
  kWriteLineEnd,
  kListAtEnd,
  kSyncBackup,
  kCloseBackup,
  kCloseList,
  kCheckList,  // has it changed since it was read?
  kReplaceList,
  kLockList,
  kCheckBackup,  // is files.bak safe to write?
  kWriteAppended,
  kIdentifyBackup,
  kListKeptChanging,
};

// The place of a failure in a list's rewrite.
inline Status RewriteFailed(const Status& s, ListRewriteStep step) { return s.At(FailPlace(kPlaceListRewrite, step)); }

// One line to raise: its number (from 1) and the line as BumpCounter built it.
struct LineRaise {
  uint32_t number = 0;
  BumpedLine bumped;
};

// Where the list's new copy is written: files.bak beside `kept_at`, the file
// the list is kept in (a list shared through a symbolic link is replaced
// where it lies, so the link stays and every area keeps seeing it).
//
// Nothing may be lost or shared through the copy's name, so it is refused
// (5), before anything is written, when it is the list itself (the same file
// under another name, a hard link or a link's target), a symbolic link (never
// followed), a directory, or read-only. A files.bak a dead run left is
// cleared.
Status PrepareBackup(FileSystem& files, const ShortText& kept_at, ShortText& backup_path);

// Writes `backup_path` (made new, with the list's owner and mode where the
// host allows; `owner_kept` tells) with every line of `list`, read from its
// start: the lines of `raises` (in rising order of number) replaced by their
// raised form followed by whatever stood after the old line's first 255
// characters, every other line copied whole however long, each ended by
// CR LF, a Ctrl-Z and what follows it dropped; then `appended`, as it is. The
// copy is flushed to disk before it is closed.
//
// What writing the copy found.
struct RaisedCopy {
  // The list has fewer lines than a raise needs: it changed since it was
  // searched. Nothing is kept then.
  bool ended_early = false;
  bool owner_kept = true;
  // How many of the list's bytes were read, and their digest (as
  // TextReader::Digest), by which a later look tells whether they still stand.
  uint64_t bytes_read = 0;
  uint64_t digest = 0;
};

Status WriteRaisedCopy(FileSystem& files, ReadableFile& list, const ShortText& backup_path, const ShortText& kept_at,
                       const std::vector<LineRaise>& raises, std::string_view appended, RaisedCopy& copy);

// True when the first `bytes` of `list` are still those a copy read, with
// `digest`: a list that only grew since, by entries another writer appended.
bool StillBegins(ReadableFile& list, uint64_t bytes, uint64_t digest);

#endif  // ZANDREL_FILELIST_LIST_REWRITE_H_
