/*
 * Locks a list through its held directory, reads byte ranges from it and works out raised line
 * heads in memory; nothing is written to a list here.
 */
#include "filelist/staged_list.h"

#include "base/failure_places.h"
#include "filelist/counter_field.h"

bool RaiseStagedLine(const ShortText& counter_template, StagedLine& line) {
  BumpedLine bumped;
  if (line.raises == 0 || !BumpCounter(counter_template, line.old_head, bumped)) return false;
  // The first raise is already made, so raises = 3 bumps twice more; a failure leaves new_head and
  // counter untouched.
  for (uint32_t raise = 1; raise < line.raises; ++raise) {
    if (!BumpAgain(counter_template, bumped)) return false;
  }
  line.new_head = BumpedLineText(bumped);
  line.counter = bumped.value;
  return true;
}

Status ReadListBytes(ReadableFile& file, uint64_t offset, size_t n, std::string& bytes) {
  bytes.assign(n, '\0');
  size_t have = 0;
  while (have < n) {
    size_t got = 0;
    if (Status s = file.ReadAt(offset + have, bytes.data() + have, n - have, &got); !s.ok()) return s;
    // Nothing read means the file ended; without this the loop would never finish.
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return Status();
}

Status LockList(FileSystem& files, const std::string& kept_at, bool wait, StagedList& list, bool& busy) {
  list.kept_at = kept_at;
  list.locked.reset();
  busy = false;
  list.name = std::string(NamePart(kept_at));
  if (Status s = files.HoldDirectory(DirectoryPart(kept_at), &list.directory); !s.ok()) {
    return s.At(kLockList);
  }
  if (Status s = list.directory->OpenLocked(list.name, wait, &list.locked, &busy); !s.ok()) {
    return s.IsBreak() ? s : s.At(kLockList);
  }
  // OK is returned here too, with locked_as not set, so callers must check `busy`.
  if (busy) return Status();
  if (Status s = list.locked->Identify(&list.locked_as); !s.ok()) {
    list.locked.reset();
    return s.At(kLockList);
  }
  return Status();
}
