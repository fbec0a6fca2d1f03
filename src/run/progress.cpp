#include "run/progress.h"

#include "filelist/settle_writes.h"
#include "settings/last_run.h"

Status Progress::Load() { return LoadProgress(files_, program_path_, loaded_, found_, valid_); }

Status Progress::Settle(const ShortText& counter_template, CountEvents& events) {
  if (loaded_.writes.empty()) return Status();
  std::vector<ListWrite> writes = std::move(loaded_.writes);
  loaded_.writes.clear();
  return SettleWrites(files_, counter_template, writes, *this, events);
}

Status Progress::Resume(ReadableFile* log, ResumePoint& point) {
  log_ = log;
  if (Status s = DecideResume(log, loaded_, found_, valid_, point); !s.ok()) return s;
  if (!point.resume) {
    place_ = Place::kNone;
    return Status();
  }
  place_ = Place::kOwn;
  counted_to_ = point.offset;
  // A last line read without its end and not grown since stays the tail.
  tail_ = loaded_.has_tail && !point.tail_grown && point.offset == loaded_.offset;
  tail_start_ = loaded_.tail_start;
  tail_name_ = loaded_.tail_name;
  grown_ = point.tail_grown;
  grown_start_ = point.offset;
  grown_name_ = point.tail_name;
  return Status();
}

void Progress::StartAt(uint64_t offset) {
  // A pipe keeps no place.
  if (log_ == nullptr || !log_->IsOnDisk()) return;
  place_ = Place::kOwn;
  counted_to_ = offset;
  tail_ = false;
}

void Progress::LineDone(uint64_t start, uint64_t end, bool unended, const ShortText& raised) {
  if (place_ != Place::kOwn) return;
  counted_to_ = end;
  tail_ = unended;
  tail_start_ = start;
  tail_name_ = raised;
}

bool Progress::RaisedBefore(uint64_t start, const ShortText& name) const {
  return grown_ && start == grown_start_ && name == grown_name_;
}

Status Progress::Compose(ProgressRecord& record) {
  record = ProgressRecord();
  switch (place_) {
    case Place::kLastRuns:
      record = loaded_;
      break;
    case Place::kNone:
      break;
    case Place::kOwn:
      if (Status s = MarkPosition(*log_, counted_to_, record); !s.ok()) return s;
      record.has_tail = tail_;
      record.tail_start = tail_ ? tail_start_ : 0;
      record.tail_name = tail_ ? tail_name_ : ShortText();
      break;
  }
  // A batch not known to stand wholly in its lists stays in every record
  // until it does: a run stopped by a failure in writing it leaves it for
  // the next run to finish.
  record.writes = writes_;
  return Status();
}

Status Progress::BeforeWrites(const std::vector<ListWrite>& writes) {
  writes_ = writes;
  return Store(true);
}

Status Progress::AfterWrites() {
  // Every write stands, flushed: should a power cut undo this store, the
  // record before it names them, and the next run finds them standing.
  writes_.clear();
  return Store(false);
}

Status Progress::Store(bool durable) {
  ProgressRecord record;
  if (Status s = Compose(record); !s.ok()) return s;
  return Keep(record, durable);
}

Status Progress::Keep(const ProgressRecord& record, bool durable) {
  // The record is stored at every batch and at the end of the run: one that
  // says what the last store said need not be stored again, unless it must
  // now be made durable.
  if (!durable && stored_ && record == last_stored_) return Status();
  if (lock_) {
    if (Status s = lock_->StillHeld(); !s.ok()) return s.At(FailPlace(kPlaceLastRun, kBoardLockLost));
  }
  stored_ = false;
  if (Status s = StoreProgress(files_, program_path_, record, durable); !s.ok()) return s;
  stored_ = true;
  last_stored_ = record;
  return Status();
}
