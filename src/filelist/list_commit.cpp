#include "filelist/list_commit.h"

#include <algorithm>
#include <string>

#include "base/failure_places.h"
#include "filelist/area_search.h"
#include "filelist/list_copy.h"
#include "platform/host_facts.h"
#include "platform/text_reader.h"

namespace {

// How often the lines of a batch are checked and written again when a writer
// that ignores the lock keeps changing a list under it.
constexpr int kRounds = 8;

Status KeptChanging(const std::string& path) {
  return Status::IoError(kAccessDenied, "replace", path, "", "the list changed on every attempt to rewrite it")
      .At(kListKeptChanging);
}

// True when the line found at the lookup still stands at its offset: its
// head, and, for a line shorter than a head can be, its end right after.
bool Stands(const StagedLine& line, const std::string& bytes) {
  size_t n = line.old_head.length;
  if (bytes.size() < n || bytes.compare(0, n, line.old_head.View()) != 0) return false;
  if (n == ShortText::kMax || bytes.size() == n) return true;
  char next = bytes[n];
  return next == '\r' || next == '\n' || next == '\x1A';
}

}  // namespace

std::vector<ListWrite> JournalOf(const std::vector<StagedList*>& lists) {
  std::vector<ListWrite> writes;
  for (const StagedList* list : lists) {
    bool copied = list->NeedsCopy();
    for (const StagedLine& line : list->lines) {
      ListWrite write;
      write.path = list->kept_at;
      write.device = list->locked_as.device;
      write.inode = list->locked_as.inode;
      write.offset = line.offset;
      write.copied = copied;
      write.name = line.name;
      write.raises = line.raises;
      write.counter = line.counter;
      write.old_bytes = std::string(line.old_head.View());
      write.new_bytes = line.new_head;
      writes.push_back(std::move(write));
    }
  }
  return writes;
}

Status ListCommit::Run(std::vector<StagedList*>& lists, uint32_t& raised, std::vector<RetiredList>& retired) {
  raised = 0;
  std::vector<bool> done(lists.size(), false);
  bool journaled = false;
  for (int round = 0;; ++round) {
    if (round == kRounds) {
      for (size_t i = 0; i < lists.size(); ++i) {
        if (!done[i]) return KeptChanging(lists[i]->kept_at);
      }
    }
    for (size_t i = 0; i < lists.size(); ++i) {
      if (done[i]) continue;
      if (!lists[i]->locked) {
        if (Status s = Relock(*lists[i]); !s.ok()) return s;
      }
      if (Status s = Verify(*lists[i]); !s.ok()) return s;
    }
    std::vector<ListWrite> writes = JournalOf(lists);
    // Every line gone from its list: nothing is left to write.
    if (writes.empty()) return journaled ? journal_.AfterWrites() : Status();
    // From here on a run stopped at any instant leaves a journal that tells
    // which of these lines stand raised.
    if (Status s = journal_.BeforeWrites(writes); !s.ok()) return s;
    journaled = true;
    bool again = false;
    for (size_t i = 0; i < lists.size(); ++i) {
      StagedList& list = *lists[i];
      if (done[i]) continue;
      if (list.lines.empty()) {
        done[i] = true;
      } else {
        bool changed = false;
        Status s = list.NeedsCopy() ? WriteCopy(list, changed, retired) : WriteInPlace(list, changed);
        if (!s.ok()) return s;
        done[i] = !changed;
        again = again || changed;
      }
    }
    if (!again) break;
  }
  for (const StagedList* list : lists) {
    for (const StagedLine& line : list->lines) raised += line.raises;
  }
  return journal_.AfterWrites();
}

Status ListCommit::Verify(StagedList& list) {
  for (size_t i = 0; i < list.lines.size();) {
    StagedLine& line = list.lines[i];
    if (line.written) {
      ++i;
      continue;
    }
    std::string bytes;
    if (Status s = ReadListBytes(*list.locked, line.offset, line.old_head.length + size_t{1}, bytes); !s.ok()) {
      return s.At(kReadRaisedLine);
    }
    bool found = true;
    if (!Stands(line, bytes)) {
      if (Status s = Refind(list, line, found); !s.ok()) return s;
    }
    if (!found) {
      NoteGone(list, line);
      list.lines.erase(list.lines.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  // Lines found again may be one line: its raises are added up.
  std::sort(list.lines.begin(), list.lines.end(),
            [](const StagedLine& a, const StagedLine& b) { return a.offset < b.offset; });
  for (size_t i = 1; i < list.lines.size();) {
    StagedLine& before = list.lines[i - 1];
    if (list.lines[i].offset != before.offset || before.written || list.lines[i].written) {
      ++i;
      continue;
    }
    before.raises += list.lines[i].raises;
    list.lines.erase(list.lines.begin() + static_cast<std::ptrdiff_t>(i));
    if (!RaiseStagedLine(counter_template_, before)) {
      NoteGone(list, before);
      list.lines.erase(list.lines.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
  }
  return Status();
}

// The line moved or changed since it was found, by a writer that ignores the
// lock: it is raised where it stands now, from what it holds now.
Status ListCommit::Refind(StagedList& list, StagedLine& line, bool& found) {
  found = false;
  TextReader reader;
  if (Status s = reader.OpenOn(*list.locked); !s.ok()) return s.At(kOpenList);
  uint32_t number = 0;
  ShortText head;
  uint64_t offset = 0;
  if (Status s = FindListedLine(reader, line.name, number, head, &offset); !s.ok()) {
    return s.At(kReadRaisedLine);
  }
  reader.Close().IgnoreError();  // read through the locked list, which stays open
  if (number == 0) return Status();
  line.offset = offset;
  line.old_head = head;
  found = RaiseStagedLine(counter_template_, line);
  return Status();
}

Status ListCommit::WriteInPlace(StagedList& list, bool& changed) {
  changed = false;
  for (StagedLine& line : list.lines) {
    if (line.written) continue;
    // Looked at once more right before it is written: a writer that ignores
    // the lock may have moved it since the batch was checked.
    std::string bytes;
    if (Status s = ReadListBytes(*list.locked, line.offset, line.old_head.length + size_t{1}, bytes); !s.ok()) {
      return s.At(kReadRaisedLine);
    }
    if (!Stands(line, bytes)) {
      changed = true;
      return Status();
    }
    std::string_view old_head = line.old_head.View();
    const std::string& new_head = line.new_head;
    // Only the bytes that change are written: a counter going from [07] to
    // [08] is one byte.
    size_t first = 0, last = new_head.size();
    while (first < last && old_head[first] == new_head[first]) ++first;
    while (last > first && old_head[last - 1] == new_head[last - 1]) --last;
    if (first < last) {
      std::string_view bytes_now = std::string_view(new_head).substr(first, last - first);
      if (Status s = list.locked->WriteAt(line.offset + first, bytes_now); !s.ok()) {
        return s.At(kWriteRaisedLine);
      }
    }
    // What stands there now: should the list have to be copied after all,
    // the copy finds it so.
    line.old_head.Assign(new_head);
    line.written = true;
  }
  if (Status s = list.locked->Sync(); !s.ok()) return s.At(kSyncList);
  return Status();
}

Status ListCommit::WriteCopy(StagedList& list, bool& changed, std::vector<RetiredList>& retired) {
  changed = false;
  Directory& directory = *list.directory;
  if (Status s = PrepareBackup(directory, list.name); !s.ok()) return s;
  ListCopy copy;
  if (Status s = WriteListCopy(directory, list.name, *list.locked, list.lines, copy, changed); !s.ok() || changed) {
    return s;
  }
  if (!copy.owner_kept) {
    events_.Note(ShownPath(list.kept_at) +
                 ": the rewritten list could not be given back its owner; it now belongs to the user running "
                 "zandrel");
  }
  // A host that keeps a replaced file readable lets what is appended to the
  // old list after the copy be carried over; one that will not replace a file
  // held open has the list let go first, and looked at once more.
  bool held_open = files_.CanReplaceOpenFiles();
  std::unique_ptr<ReadableFile> old;
  if (held_open) {
    if (Status s = directory.OpenForReading(list.name, &old); !s.ok()) {
      directory.RemoveFile(kBackupName).IgnoreError();  // the failure is reported; a next run clears it
      return s.At(kCheckList);
    }
  } else {
    list.locked.reset();
  }
  // The name must still lead to the file copied: a writer may have put
  // another in its place meanwhile.
  FileIdentity named, opened;
  Status looked = directory.IdentifyFile(list.name, &named);
  if (looked.ok() && old) looked = old->Identify(&opened);
  if (!looked.ok()) {
    directory.RemoveFile(kBackupName).IgnoreError();  // the failure is reported; a next run clears it
    return looked.At(kCheckList);
  }
  bool same = named.device == list.locked_as.device && named.inode == list.locked_as.inode &&
              (old ? opened.device == named.device && opened.inode == named.inode
                   : named.size == copy.bytes_read && named.modified_seconds == list.locked_as.modified_seconds &&
                         named.modified_nanoseconds == list.locked_as.modified_nanoseconds);
  if (!same) {
    // The copy is of a list that changed: copied again, afresh, on the next
    // try, which makes files.bak new whether this one went or not.
    directory.RemoveFile(kBackupName).IgnoreError();
    list.locked.reset();
    changed = true;
    return Status();
  }
  if (Status s = directory.ReplaceFile(kBackupName, list.name); !s.ok()) {
    directory.RemoveFile(kBackupName).IgnoreError();  // the failure is reported; a next run clears it
    return s.At(kReplaceList);
  }
  // The journal forgets these lines next: the rename must be durable first.
  if (Status s = directory.SyncEntry(list.name); !s.ok()) return s.At(kSyncDirectory);
  list.locked.reset();
  if (old) retired.push_back(RetiredList{list.kept_at, std::move(old), copy.bytes_read, copy.digest});
  return Status();
}

Status ListCommit::Relock(StagedList& list) {
  // The list may have been put in place anew: the lock is taken on what the
  // name leads to now.
  bool busy = false;
  return LockList(files_, list.kept_at, true, list, busy);
}

void ListCommit::NoteGone(const StagedList& list, const StagedLine& line) {
  events_.Note(ShownPath(list.kept_at) + ": " + std::string(line.name.View()) +
               " was no longer listed there, or its counter could not be raised, when its raised line was to be "
               "written: " +
               std::to_string(line.raises) + (line.raises == 1 ? " send" : " sends") + " of it not counted");
}

Status CarryOver(FileSystem& files, RetiredList& retired, bool wait, bool& busy) {
  // A node that waited for the old file's lock while the list was copied
  // has it now: what it writes under it is carried over once it lets go.
  if (Status s = retired.old->AwaitWriters(wait, &busy); !s.ok() || busy) {
    return s.ok() || s.IsBreak() ? s : s.At(kCheckList);
  }
  FileIdentity old;
  Status s = retired.old->Identify(&old);
  if (s.ok() && old.size > retired.copied && StillBegins(*retired.old, retired.copied, retired.digest)) {
    std::string appended;
    s = ReadListBytes(*retired.old, retired.copied, static_cast<size_t>(old.size - retired.copied), appended);
    if (!s.ok()) s = s.At(kReadCopied);
    StagedList list;
    bool held = false;
    if (s.ok() && !appended.empty()) s = LockList(files, retired.kept_at, true, list, held);
    if (s.ok() && !appended.empty()) {
      FileIdentity now;
      s = list.locked->Identify(&now);
      if (s.ok()) s = list.locked->WriteAt(now.size, appended);
      if (s.ok()) s = list.locked->Sync();
      if (!s.ok()) s = s.At(kWriteAppended);
    }
  } else if (!s.ok()) {
    s = s.At(kCheckList);
  }
  retired.old->Close().IgnoreError();  // only read, to carry its late entries over
  return s;
}
