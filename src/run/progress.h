// The record of where counting stands, "zdlast.pos", and all that is kept in
// it, in one place: where the last run stopped and whether this run goes on
// from there, the batch being written, and the place in the log up to which
// this run has counted.
#ifndef ZANDREL_RUN_PROGRESS_H_
#define ZANDREL_RUN_PROGRESS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/count_events.h"
#include "base/short_text.h"
#include "base/status.h"
#include "filelist/write_journal.h"
#include "log/log_position.h"
#include "platform/file_system.h"
#include "settings/progress_record.h"

class Progress : public WriteJournal {
 public:
  Progress(FileSystem& files, const std::string& program_path) : files_(files), program_path_(program_path) {}

  // The board's lock: before the record is stored, it is checked to be held
  // still (FileLock::StillHeld), so a run whose lock was taken away stores
  // nothing more.
  void HeldUnder(FileLock* lock) { lock_ = lock; }

  // Reads the record the last run left; until the run decides otherwise, it
  // is what a record stored now says of the log.
  Status Load();
  // The raises the last run was writing when it stopped, until Settle.
  const std::vector<ListWrite>& Unsettled() const { return loaded_.writes; }

  // Sends kept for areas that were away, oldest first: each is looked up
  // again, and then Resolved (counted, or not to be counted), Staged (its
  // raise waits in the batch: once the batch is journaled it is gone from
  // here, in the same store) or left as it is (still waiting).
  size_t DueCount() const { return due_.size(); }
  const DueSend& DueAt(size_t i) const { return due_[i].send; }
  bool DueWaiting(size_t i) const { return due_[i].state == DueState::kWaiting; }
  void Resolved(size_t i) { due_[i].state = DueState::kGone; }
  void Staged(size_t i) { due_[i].state = DueState::kStaged; }
  // A send found while an area before its list, or any area when none
  // lists it, was away: kept to be looked up again by later runs. `today`
  // dates it. Past kMaxDueSends the oldest are dropped, and their names
  // given to `dropped`; so are those older than kMaxDueDays, on Expire.
  // `directory` is the one the line named the file in (empty: none); the
  // send is kept with the log being counted.
  void Keep(const ShortText& name, uint64_t log_offset, uint16_t today, std::vector<std::string>& dropped,
            std::string_view directory = {});
  void Expire(uint16_t today, std::vector<std::string>& dropped);
  // Finishes writing the batch the last run was writing when it stopped.
  Status Settle(const ShortText& counter_template, CountEvents& events);

  // The logs the settings name, after Load: LOGFILE's first (`names[0]`,
  // unused), then each EXTRALOG's path. Each has its own place: the last
  // run's, matched by its path, until this run counts in it. Places of logs
  // the settings no longer name are dropped at the next store.
  void SetLogs(const std::vector<std::string>& names);
  // The log the calls below are about, from 0 (LOGFILE's); 0 until called.
  void Begin(size_t log);
  // True when the record holds a place for the current log (found whole,
  // and known): the last run read it.
  bool HadPlace() const;

  // Decides where this run goes on in `log`, opened from `log_path` (null
  // for standard input): from the last run's place, when the log or the
  // file a rotation made of it holds it (`point`; `point.rotated` then holds
  // that file, and the run's place is in it until SwitchTo), or from the
  // start, the stamp deciding (`point.why_not` says why).
  Status Resume(FileSystem& files, const ShortText& log_path, ReadableFile* log, ResumePoint& point);
  // The rotated file is read to its end: counting goes on in `log` from its
  // start.
  void SwitchTo(ReadableFile* log);
  // Counting starts at `offset`: the lines before it are done with (passed
  // over as logged before the last run). Until this is called, or Resume
  // goes on from a place, a record stored names no place in the log, so that
  // a run stopped while passing over old lines is not gone on from.
  void StartAt(uint64_t offset);

  // The line from `start` to `end` is done with: passed over, or examined
  // with its raise, if any, in the batch. `unended` when it ended at the end
  // of the log, without a line end; `raised` is the file it raised, if any.
  void LineDone(uint64_t start, uint64_t end, bool unended, const ShortText& raised);
  // True when the line at `start` is the last run's unended last line, grown
  // since, and `name` is the file it raised then: not to be counted again.
  bool RaisedBefore(uint64_t start, const ShortText& name) const;

  // WriteJournal: the record with the batch, stored durably before any of
  // it is written; then the record without it.
  Status BeforeWrites(const std::vector<ListWrite>& writes) override;
  Status AfterWrites() override;

  // Stores where the run has got to, and the batch being written, if one
  // is: durably, with `durable`; otherwise the last-run stamp's store, in
  // the same directory, makes it so.
  Status Store(bool durable);

 private:
  Status Compose(ProgressRecord& record);
  enum class Place { kLastRuns, kNone, kOwn };
  struct Track;
  Status ComposePlace(const Track& track, LogPlace& place);
  Status Keep(const ProgressRecord& record, bool durable);

  FileSystem& files_;
  const std::string& program_path_;
  FileLock* lock_ = nullptr;
  ProgressRecord loaded_;
  bool found_ = false;
  bool valid_ = false;
  // Each log's place: LOGFILE's first, then the EXTRALOG ones.
  struct Track {
    std::string name;  // the EXTRALOG path; empty for LOGFILE's
    LogPlace loaded;   // the last run's place in it
    ReadableFile* log = nullptr;
    // What a record stored now says of the log: the last run's place, until
    // this run decides; none, while no place of this run's may be gone on
    // from; or this run's own, once it counts in a log on disk.
    Place place = Place::kLastRuns;
    uint64_t counted_to = 0;
    // The last line done with had no line end.
    bool tail = false;
    uint64_t tail_start = 0;
    ShortText tail_name;
    // The last run's unended last line, grown since.
    bool grown = false;
    uint64_t grown_start = 0;
    ShortText grown_name;
  };
  std::vector<Track> tracks_ = std::vector<Track>(1);
  size_t current_ = 0;
  // The batch being written.
  std::vector<ListWrite> writes_;
  // The sends kept for areas that were away.
  enum class DueState { kWaiting, kStaged, kGone };
  struct Due {
    DueSend send;
    DueState state = DueState::kWaiting;
  };
  std::vector<Due> due_;
  // What this run stored last, when the store succeeded.
  bool stored_ = false;
  ProgressRecord last_stored_;
};

#endif  // ZANDREL_RUN_PROGRESS_H_
