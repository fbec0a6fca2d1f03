// Counting sent files in the board's lists, a batch at a time.
//
// Each sent file is looked up as it is met in the log, its line raised in
// memory and echoed, and its list locked: the board's nodes, which take the
// same lock before they write a list, wait until the batch is written. A
// line raised again while it waits is raised again in memory. The batch is
// then written together (ListCommit): each list once, flushed once, behind
// one durable journal entry for the whole batch. Writing a list once for
// several raises keeps the disk's flushes to about one per list written, and
// a popular file costs one write however often it is sent.
#ifndef ZANDREL_FILELIST_DOWNLOAD_BATCH_H_
#define ZANDREL_FILELIST_DOWNLOAD_BATCH_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "base/count_events.h"
#include "base/run_state.h"
#include "base/run_summary.h"
#include "base/short_text.h"
#include "base/status.h"
#include "filelist/area_search.h"
#include "filelist/list_commit.h"
#include "filelist/list_index.h"
#include "filelist/staged_list.h"
#include "filelist/write_journal.h"
#include "platform/file_system.h"

class Clock;

class DownloadBatch {
 public:
  // At most this many lines wait in a batch ...
  static constexpr int kMaxLines = 64;
  // ... and for at most this long the board's nodes wait for a list locked
  // in it.
  static constexpr uint64_t kMaxHoldMillis = 250;

  // `journal` keeps each batch while it is written. Raised lines are echoed,
  // and what the sysop should know is noted, through `events`; what could
  // not be counted goes to `summary`, when given.
  DownloadBatch(RunState& run, FileSystem& files, CountEvents& events, Clock& clock, WriteJournal& journal,
                RunSummary* summary = nullptr);
  ~DownloadBatch();
  DownloadBatch(const DownloadBatch&) = delete;
  DownloadBatch& operator=(const DownloadBatch&) = delete;

  // Counts one sent file. TargetCount rises. The first line, in the first
  // area whose files.bbs has one, whose first word upper-cased equals `name`
  // is raised: the new line is echoed (a blank and its first 70 characters)
  // and waits in the batch, its list locked; a line already waiting is
  // raised once more. When another holds the list's lock, the batch is
  // written first, and the lock waited for. A counter that cannot be raised
  // (see BumpCounter) ends the lookup with nothing changed or shown.
  // `raised` tells whether a line was raised. With `away`, a lookup that
  // passed over an area that was away before it found the name (or found it
  // nowhere) raises nothing, and names that area there, since its list might
  // have listed the name first: the send is to be looked up again later.
  // `away->number` is then the line found (0: no list names the name), so
  // that a send not raised can be told as unlisted or unraisable. With
  // `first`, that area is searched first (FindDownload).
  Status RecordDownload(const ShortText& name, bool& raised, ListedLine* away = nullptr,
                        const AreaEntry* first = nullptr);

  // Lookups keep what they read of the area list and the lists, within
  // `budget` bytes, and read again only the files that changed since (the
  // default); without, each reads them afresh. Either way a lookup finds the
  // same line.
  void KeepListsBetweenLookups(bool keep, size_t budget = LookupMemory::kDefaultBudget) {
    memory_ = keep ? std::make_unique<LookupMemory>(budget) : nullptr;
  }

  // True when raises wait to be written.
  bool Pending() const { return !lists_.empty(); }
  // True when the batch should be written now: it is full, or has held its
  // lists long enough.
  bool Due() const;

  // Writes the batch (ListCommit); HitCount rises by the raises that reach
  // their lists. Then carries over what was appended to the old files of
  // lists that earlier batches copied over, where no node holds them any
  // more. A batch that fails is given up, its locks let go.
  Status Commit();

  // For the end of the run: the batch is written, and what was appended to
  // the old files of lists copied over is carried into the new lists, once
  // the nodes that held or waited for their locks have let go.
  Status Finish();

  // Gives up what waits: nothing more is written, and the locks are let go.
  void Abandon();

 private:
  StagedList* Find(const std::string& kept_at);
  // Locks the list kept at `kept_at` and adds it to the batch.
  Status Lock(const std::string& kept_at);
  Status Stage(StagedList& list, const ShortText& name, const ListedLine& found, bool& raised);
  Status Echo(StagedList& list, const StagedLine& line);
  // Carries over what was appended to the first `count` lists copied over.
  Status CarryOver(bool wait, size_t count);
  void Release();

  RunState& run_;
  FileSystem& files_;
  CountEvents& events_;
  Clock& clock_;
  WriteJournal& journal_;
  RunSummary* summary_;
  std::unique_ptr<LookupMemory> memory_ = std::make_unique<LookupMemory>();
  std::vector<std::unique_ptr<StagedList>> lists_;
  std::vector<RetiredList> retired_;
  int line_count_ = 0;
  // Lookups in a row whose list was another file when locked.
  int relocks_ = 0;
  static constexpr int kRelocks = 8;
  uint64_t started_ = 0;
};

#endif  // ZANDREL_FILELIST_DOWNLOAD_BATCH_H_
