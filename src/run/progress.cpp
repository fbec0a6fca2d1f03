#include "run/progress.h"

#include "base/failure_places.h"
#include "filelist/settle_writes.h"
#include "settings/last_run.h"

Status Progress::Load() {
  if (Status s = LoadProgress(files_, program_path_, loaded_, found_, valid_); !s.ok()) return s;
  due_.clear();
  for (const DueSend& send : loaded_.due) due_.push_back(Due{send, DueState::kWaiting});
  return Status();
}

void Progress::Keep(const ShortText& name, uint64_t log_offset, uint16_t today, std::vector<std::string>& dropped) {
  due_.push_back(Due{DueSend{name, log_offset, today}, DueState::kWaiting});
  size_t kept = 0;
  for (const Due& due : due_) kept += due.state != DueState::kGone;
  for (Due& due : due_) {
    if (kept <= kMaxDueSends) break;
    if (due.state == DueState::kGone) continue;
    due.state = DueState::kGone;
    dropped.emplace_back(due.send.name.View());
    --kept;
  }
  // What is gone need not be looked at again.
  if (due_.size() > 2 * kMaxDueSends) {
    std::erase_if(due_, [](const Due& due) { return due.state == DueState::kGone; });
  }
}

void Progress::Expire(uint16_t today, std::vector<std::string>& dropped) {
  for (Due& due : due_) {
    if (due.state != DueState::kWaiting || today < due.send.kept_on || today - due.send.kept_on <= kMaxDueDays)
      continue;
    due.state = DueState::kGone;
    dropped.emplace_back(due.send.name.View());
  }
}

Status Progress::Settle(const ShortText& counter_template, CountEvents& events) {
  if (loaded_.writes.empty()) return Status();
  std::vector<ListWrite> writes = std::move(loaded_.writes);
  loaded_.writes.clear();
  return SettleWrites(files_, counter_template, writes, *this, events);
}

Status Progress::Resume(FileSystem& files, const ShortText& log_path, ReadableFile* log, ResumePoint& point) {
  log_ = log;
  if (Status s = DecideResume(files, log_path, log, loaded_.log, found_, valid_, point); !s.ok()) return s;
  if (!point.resume) {
    place_ = Place::kNone;
    return Status();
  }
  if (point.rotated) log_ = point.rotated.get();
  place_ = Place::kOwn;
  counted_to_ = point.offset;
  // A last line read without its end and not grown since stays the tail.
  const LogPlace& last = loaded_.log;
  tail_ = last.has_tail && !point.tail_grown && point.offset == last.offset;
  tail_start_ = last.tail_start;
  tail_name_ = last.tail_name;
  grown_ = point.tail_grown;
  grown_start_ = point.offset;
  grown_name_ = point.tail_name;
  return Status();
}

void Progress::SwitchTo(ReadableFile* log) {
  log_ = log;
  place_ = Place::kOwn;
  counted_to_ = 0;
  tail_ = false;
  grown_ = false;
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
      record.log = loaded_.log;
      break;
    case Place::kNone:
      break;
    case Place::kOwn:
      if (Status s = MarkPosition(*log_, counted_to_, record.log); !s.ok()) return s;
      record.log.has_tail = tail_;
      record.log.tail_start = tail_ ? tail_start_ : 0;
      record.log.tail_name = tail_ ? tail_name_ : ShortText();
      break;
  }
  // A batch not known to stand wholly in its lists stays in every record
  // until it does: a run stopped by a failure in writing it leaves it for
  // the next run to finish.
  record.writes = writes_;
  // A send whose raise waits in a batch not yet journaled is still due: a
  // run stopped now looks it up again.
  for (const Due& due : due_) {
    if (due.state != DueState::kGone) record.due.push_back(due.send);
  }
  return Status();
}

Status Progress::BeforeWrites(const std::vector<ListWrite>& writes) {
  writes_ = writes;
  // The due sends whose raises are in this batch leave the record in the
  // same store that journals the batch: never both, never neither.
  for (Due& due : due_) {
    if (due.state == DueState::kStaged) due.state = DueState::kGone;
  }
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
    if (Status s = lock_->StillHeld(); !s.ok()) return s.At(kBoardLockLost);
  }
  stored_ = false;
  if (Status s = StoreProgress(files_, program_path_, record, durable); !s.ok()) return s;
  stored_ = true;
  last_stored_ = record;
  return Status();
}
