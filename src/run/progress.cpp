#include "run/progress.h"

#include "base/failure_places.h"
#include "filelist/settle_writes.h"
#include "settings/last_run.h"

Status Progress::Load() {
  if (Status s = LoadProgress(files_, program_path_, loaded_, found_, valid_); !s.ok()) return s;
  due_.clear();
  for (const DueSend& send : loaded_.due) due_.push_back(Due{send, DueState::kWaiting});
  tracks_.assign(1, Track());
  tracks_[0].loaded = loaded_.log;
  current_ = 0;
  return Status();
}

void Progress::SetLogs(const std::vector<std::string>& names) {
  tracks_.resize(1);
  for (size_t i = 1; i < names.size(); ++i) {
    Track track;
    track.name = names[i];
    for (const NamedPlace& named : loaded_.extra) {
      if (named.log == track.name) track.loaded = named.place;
    }
    tracks_.push_back(std::move(track));
  }
}

void Progress::Begin(size_t log) { current_ = log < tracks_.size() ? log : 0; }

bool Progress::HadPlace() const { return found_ && valid_ && tracks_[current_].loaded.known; }

void Progress::Keep(const ShortText& name, uint64_t log_offset, uint16_t today, std::vector<std::string>& dropped,
                    std::string_view directory) {
  due_.push_back(
      Due{DueSend{name, log_offset, today, tracks_[current_].name, std::string(directory)}, DueState::kWaiting});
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
  Track& track = tracks_[current_];
  track.log = log;
  // A log the record names no place for reads as one with no record.
  bool found = found_ && (current_ == 0 || track.loaded.known);
  if (Status s = DecideResume(files, log_path, log, track.loaded, found, valid_, point); !s.ok()) return s;
  if (!point.resume) {
    track.place = Place::kNone;
    return Status();
  }
  if (point.rotated) track.log = point.rotated.get();
  track.place = Place::kOwn;
  track.counted_to = point.offset;
  // A last line read without its end and not grown since stays the tail.
  const LogPlace& last = track.loaded;
  track.tail = last.has_tail && !point.tail_grown && point.offset == last.offset;
  track.tail_start = last.tail_start;
  track.tail_name = last.tail_name;
  track.grown = point.tail_grown;
  track.grown_start = point.offset;
  track.grown_name = point.tail_name;
  return Status();
}

void Progress::SwitchTo(ReadableFile* log) {
  Track& track = tracks_[current_];
  track.log = log;
  track.place = Place::kOwn;
  track.counted_to = 0;
  track.tail = false;
  track.grown = false;
}

void Progress::StartAt(uint64_t offset) {
  Track& track = tracks_[current_];
  // A pipe keeps no place.
  if (track.log == nullptr || !track.log->IsOnDisk()) return;
  track.place = Place::kOwn;
  track.counted_to = offset;
  track.tail = false;
}

void Progress::LineDone(uint64_t start, uint64_t end, bool unended, const ShortText& raised) {
  Track& track = tracks_[current_];
  if (track.place != Place::kOwn) return;
  track.counted_to = end;
  track.tail = unended;
  track.tail_start = start;
  track.tail_name = raised;
}

bool Progress::RaisedBefore(uint64_t start, const ShortText& name) const {
  const Track& track = tracks_[current_];
  return track.grown && start == track.grown_start && name == track.grown_name;
}

Status Progress::ComposePlace(const Track& track, LogPlace& place) {
  switch (track.place) {
    case Place::kLastRuns:
      place = track.loaded;
      break;
    case Place::kNone:
      break;
    case Place::kOwn:
      if (Status s = MarkPosition(*track.log, track.counted_to, place); !s.ok()) return s;
      place.has_tail = track.tail;
      place.tail_start = track.tail ? track.tail_start : 0;
      place.tail_name = track.tail ? track.tail_name : ShortText();
      break;
  }
  return Status();
}

Status Progress::Compose(ProgressRecord& record) {
  record = ProgressRecord();
  if (Status s = ComposePlace(tracks_[0], record.log); !s.ok()) return s;
  for (size_t i = 1; i < tracks_.size(); ++i) {
    NamedPlace named;
    named.log = tracks_[i].name;
    if (Status s = ComposePlace(tracks_[i], named.place); !s.ok()) return s;
    if (named.place.known) record.extra.push_back(std::move(named));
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
