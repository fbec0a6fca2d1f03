// Counting sent files in the board's lists, a batch at a time.
//
// Each sent file is looked up as it is met in the log, its line raised in
// memory and echoed, and its list locked; the batch is then written together:
// every list of it copied once with all its raised lines, flushed to disk,
// the progress record stored (naming each list's identity before and after
// its replace), and only then each copy renamed over its list. A run stopped
// at any instant thus leaves every list whole, and a record from which the
// next run can tell which raises are on disk: none is lost, none counted
// twice. Writing a list once for several raises, with one record for them,
// also keeps the disk's flushes to about one per list written.
#ifndef ZANDREL_FILELIST_DOWNLOAD_BATCH_H_
#define ZANDREL_FILELIST_DOWNLOAD_BATCH_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/line_sink.h"
#include "base/run_state.h"
#include "base/run_summary.h"
#include "base/short_text.h"
#include "base/status.h"
#include "filelist/list_index.h"
#include "filelist/list_rewrite.h"
#include "platform/file_system.h"
#include "settings/progress_record.h"

class Clock;
class Process;

class DownloadBatch {
 public:
  // At most this many raises wait in a batch ...
  static constexpr int kMaxRaises = 64;
  // ... and for at most this long the board's nodes wait for a list locked
  // in it.
  static constexpr uint64_t kMaxHoldMillis = 250;
  // A writer that ignored the lock may still append to a list just replaced;
  // what it appended is looked for once this long has passed.
  static constexpr uint64_t kCarryOverMillis = 100;

  // `store` makes `record` durable (StoreProgress); the batch adds its raises
  // to the record before any list is replaced.
  // What could not be counted goes to `summary`, when given.
  DownloadBatch(RunState& run, FileSystem& files, LineSink& console, Process& process, Clock& clock,
                ProgressRecord& record, std::function<Status()> store, RunSummary* summary = nullptr);
  ~DownloadBatch();
  DownloadBatch(const DownloadBatch&) = delete;
  DownloadBatch& operator=(const DownloadBatch&) = delete;

  // Counts one sent file, named in the log line at `offset`. TargetCount
  // rises. The first line, in the first area whose files.bbs has one, whose
  // first word upper-cased equals `name` is raised: the new line is shown on
  // the console (a blank and its first 70 characters) and waits in the batch,
  // its list locked. When that line already waits, or another holds the
  // list's lock, the batch is committed first. A counter that cannot be
  // raised (see BumpCounter) ends the lookup with nothing changed or shown.
  // `raised` tells whether a line was raised.
  Status RecordDownload(const ShortText& name, uint64_t offset, bool& raised);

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

  // Writes the batch, as the file's head says; HitCount rises by the raises
  // that reach their lists. A list changed under the batch by a writer that
  // ignored the lock is read again and its lines raised where they stand now
  // (a line gone by then is not raised); a list that changes on every try
  // fails the commit, as does a break while waiting for a lock.
  Status Commit();

  // For the end of the run: what writers that ignored the locks appended to
  // the lists replaced last is carried into the new lists, once they have had
  // time to finish, and committed.
  Status Finish();

  // Gives up what waits: no list is replaced, copies made for it are removed
  // and its locks let go.
  void Abandon();

  // A list in each directory where a list was replaced since the last call:
  // the directories must be synced before the record may forget their raises.
  std::vector<ShortText> TakeReplacedDirectories();

 private:
  struct Raise {
    ShortText name;
    uint64_t offset;
    LineRaise line;
  };
  // A list with raises waiting, locked.
  struct List {
    ShortText kept_at;  // the file the list is kept in (a link's target)
    std::unique_ptr<ReadableFile> locked;
    FileIdentity read_as;  // the locked file as it was read
    std::vector<Raise> raises;
    std::string appended;  // carried over from the file it replaced last
    ShortText backup;
    FileIdentity written;  // the copy, once written
    RaisedCopy copy;       // what writing it read of the list
    bool copy_written = false;
    bool replaced = false;
  };
  // A list replaced, whose old file stays open for what was appended to it
  // after it was read.
  struct Retired {
    ShortText kept_at;
    std::unique_ptr<ReadableFile> old;
    uint64_t copied;  // the old file's size when it was copied
    uint64_t replaced_at;
  };

  List* Find(const ShortText& kept_at);
  // Locks the list kept at `kept_at` and adds it to the batch. For a lookup,
  // `searched_as` is the identity the list was searched in; when it changed
  // before the lock was had, nothing is added and `changed_meanwhile` is set.
  Status Lock(const ShortText& kept_at, bool& changed_meanwhile, const FileIdentity* searched_as);
  Status WriteCopy(List& list);
  Status Reread(List& list);
  bool OnlyGrew(List& list, const FileIdentity& now);
  Status CarryOver(uint64_t min_age);
  void RecordPending(size_t first_list, size_t first_raise);
  void Release();
  void WarnOwner(const ShortText& path);

  RunState& run_;
  FileSystem& files_;
  LineSink& console_;
  Process& process_;
  Clock& clock_;
  ProgressRecord& record_;
  std::function<Status()> store_;
  RunSummary* summary_;
  std::unique_ptr<LookupMemory> memory_ = std::make_unique<LookupMemory>();
  std::vector<std::unique_ptr<List>> lists_;
  std::vector<Retired> retired_;
  std::map<std::string, ShortText> replaced_dirs_;
  std::set<std::string> warned_;
  int raise_count_ = 0;
  uint64_t started_ = 0;
};

#endif  // ZANDREL_FILELIST_DOWNLOAD_BATCH_H_
