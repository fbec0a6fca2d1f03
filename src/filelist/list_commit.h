// Writing a batch's raised lines into their lists, so that a run stopped at
// any instant loses none and counts none twice:
//
//   1. under each list's lock, every line is checked to stand where it was
//      found (one moved or changed by a writer that takes no lock is found
//      again by its name);
//   2. every line, old and new bytes, is stored durably in the journal;
//   3. each list is written: a line whose new head is as long as the old one
//      is written where it stands, only its changed bytes, and the list
//      flushed once; a list where a line changes length is copied through
//      files.bak with its lines raised, flushed, and renamed over it, and its
//      directory synced;
//   4. the journal may forget the lines.
//
// Nothing but the raised lines' heads changes: every other byte of a list,
// its owner, links and attributes stay as they were when it is written in
// place, which is the rule (a counter rising within its width).
#ifndef ZANDREL_FILELIST_LIST_COMMIT_H_
#define ZANDREL_FILELIST_LIST_COMMIT_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "base/count_events.h"
#include "base/short_text.h"
#include "base/status.h"
#include "filelist/staged_list.h"
#include "filelist/write_journal.h"
#include "platform/file_system.h"

// A list copied over, whose old file stays open a while: a writer that
// ignores the lock, or one that waited for the lock on the old file, may
// still append to it, and what it appends belongs in the new list.
struct RetiredList {
  std::string kept_at;
  std::unique_ptr<ReadableFile> old;
  uint64_t copied = 0;       // the old file's bytes the copy holds ...
  uint64_t digest = 0;       // ... and their digest
  uint64_t replaced_at = 0;  // Clock::MonotonicMillis of the rename
};

class ListCommit {
 public:
  ListCommit(FileSystem& files, const ShortText& counter_template, WriteJournal& journal, CountEvents& events)
      : files_(files), counter_template_(counter_template), journal_(journal), events_(events) {}

  // Writes the lines of `lists`, as the file's head says. `raised` is how
  // many sends now stand raised in their lists; a line gone from its list by
  // the time it is written is not raised, and said. A list that keeps
  // changing under the lock fails (5). Lists copied over are added to
  // `retired` when the host keeps a replaced file readable.
  Status Run(std::vector<StagedList*>& lists, uint32_t& raised, std::vector<RetiredList>& retired);

 private:
  Status Verify(StagedList& list);
  Status Refind(StagedList& list, StagedLine& line, bool& found);
  Status WriteInPlace(StagedList& list, bool& changed);
  Status WriteCopy(StagedList& list, bool& changed, std::vector<RetiredList>& retired);
  Status Relock(StagedList& list);
  void NoteGone(const StagedList& list, const StagedLine& line);

  FileSystem& files_;
  const ShortText& counter_template_;
  WriteJournal& journal_;
  CountEvents& events_;
};

// The lines of `lists` as the journal keeps them.
std::vector<ListWrite> JournalOf(const std::vector<StagedList*>& lists);

// Appends to the new list what was appended to its old file since it was
// copied, if the old file still begins with what was copied, once no node
// holds the old file's lock (with `wait`, waiting for it; without, `busy`
// tells that one does and nothing is done). The old file is then let go.
Status CarryOver(FileSystem& files, RetiredList& retired, bool wait, bool& busy);

#endif  // ZANDREL_FILELIST_LIST_COMMIT_H_
