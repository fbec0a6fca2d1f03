// Raised lines waiting in a batch, with the lists they are in, locked from
// the lookup that found them until they are written.
#ifndef ZANDREL_FILELIST_STAGED_LIST_H_
#define ZANDREL_FILELIST_STAGED_LIST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/short_text.h"
#include "base/status.h"
#include "platform/file_system.h"

// One line to raise. Only its first characters (`old_head`, the 255 a line
// is read to) are replaced: whatever follows them in the list, the rest of a
// longer line and its line end included, stays as it is.
struct StagedLine {
  uint64_t offset = 0;   // where the line starts in its list
  ShortText old_head;    // its first characters as they stand there
  ShortText name;        // the file it lists
  uint32_t raises = 0;   // sends that raise it in this batch
  std::string new_head;  // what takes old_head's place
  int32_t counter = 0;   // the counter's value in new_head
  bool written = false;  // new_head stands in the list (written in place)
};

// A list with lines to raise, locked, with the directory it is in held: what
// is made or renamed for it is made in that directory, whatever its path
// leads to by then.
struct StagedList {
  std::string kept_at;  // the file the list is kept in (a link's target)
  std::unique_ptr<Directory> directory;
  std::string name;  // the list's name in `directory`
  std::unique_ptr<UpdatableFile> locked;
  FileIdentity locked_as;  // the locked file, as it was when its lock was had
  std::vector<StagedLine> lines;

  StagedLine* LineAt(uint64_t offset) {
    for (StagedLine& line : lines) {
      if (line.offset == offset) return &line;
    }
    return nullptr;
  }
  // True when a raise changes a line's length: the list is then copied
  // through files.bak; otherwise each line is written where it stands.
  bool NeedsCopy() const {
    for (const StagedLine& line : lines) {
      if (line.new_head.size() != line.old_head.length) return true;
    }
    return false;
  }
};

// Sets the line's new head and counter: old_head with its counter raised
// `raises` times, in the shape of `counter_template`. False when the counter
// cannot be raised (see BumpCounter).
bool RaiseStagedLine(const ShortText& counter_template, StagedLine& line);

// Up to `n` bytes of `file` from `offset` on; fewer where the file ends.
Status ReadListBytes(ReadableFile& file, uint64_t offset, size_t n, std::string& bytes);

// Holds the directory of the list kept at `kept_at` and locks the list in it
// (see FileSystem::OpenLocked), waiting for another holder when `wait` is
// set; `busy` tells that one holds it.
Status LockList(FileSystem& files, const std::string& kept_at, bool wait, StagedList& list, bool& busy);

#endif  // ZANDREL_FILELIST_STAGED_LIST_H_
