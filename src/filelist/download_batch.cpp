#include "filelist/download_batch.h"

#include <algorithm>
#include <string>

#include "base/failure_places.h"
#include "filelist/counter_field.h"
#include "platform/clock.h"

namespace {

constexpr int kEchoWidth = 70;

}  // namespace

DownloadBatch::DownloadBatch(RunState& run, FileSystem& files, CountEvents& events, Clock& clock, WriteJournal& journal,
                             RunSummary* summary)
    : run_(run), files_(files), events_(events), clock_(clock), journal_(journal), summary_(summary) {}

DownloadBatch::~DownloadBatch() { Abandon(); }

StagedList* DownloadBatch::Find(const std::string& kept_at) {
  for (auto& list : lists_) {
    if (list->kept_at == kept_at) return list.get();
  }
  return nullptr;
}

bool DownloadBatch::Due() const {
  return Pending() && (line_count_ >= kMaxLines || clock_.MonotonicMillis() - started_ >= kMaxHoldMillis);
}

Status DownloadBatch::Lock(const std::string& kept_at) {
  auto list = std::make_unique<StagedList>();
  bool busy = false;
  // A lookup never waits for a lock while it holds others, which a node
  // waiting for this one may want: what waits is written first.
  if (Status s = LockList(files_, kept_at, lists_.empty(), *list, busy); !s.ok()) return s;
  if (busy) {
    if (Status s = Commit(); !s.ok()) return s;
    if (Status s = LockList(files_, kept_at, true, *list, busy); !s.ok()) return s;
  }
  if (lists_.empty()) started_ = clock_.MonotonicMillis();
  lists_.push_back(std::move(list));
  return Status();
}

Status DownloadBatch::RecordDownload(const ShortText& name, bool& raised, ListedLine* away, const AreaEntry* first) {
  raised = false;
  ++run_.TargetCount;
  ListedLine found;
  if (Status s = FindDownload(run_.Settings, files_, name, found, summary_, memory_.get(), first); !s.ok()) return s;
  if (away) {
    *away = ListedLine();
    away->number = found.number;
    if (found.away != AwayArea::kNone) {
      away->away = found.away;
      away->away_area = found.away_area;
      return Status();
    }
  }
  if (found.number == 0) {
    if (summary_ && !run_.Settings.AreaListPath.Empty()) {
      RunSummary::Add(summary_->unlisted, std::string(name.View()), summary_->unlisted_more);
    }
    return Status();
  }
  std::string kept_at;
  if (Status s = files_.LinkTarget(found.list_path, &kept_at); !s.ok()) return s.At(kFindList);
  StagedList* list = Find(kept_at);
  if (!list) {
    // A writer that ignores the lock may change the list between the search
    // and the lock, or later: the line is checked to stand where it was
    // found when the batch is written, and found again if it moved.
    if (Status s = Lock(kept_at); !s.ok()) return s;
    list = lists_.back().get();
    // But the list locked must be the file searched: a directory swapped
    // for another since would hold another file under the name.
    if (list->locked_as.device != found.read_as.device || list->locked_as.inode != found.read_as.inode) {
      lists_.pop_back();
      if (lists_.empty()) started_ = 0;
      if (++relocks_ == kRelocks) {
        relocks_ = 0;
        return Status::IoError(kAccessDenied, "lock", kept_at, "", "the list is another file at every look")
            .At(kListKeptChanging);
      }
      --run_.TargetCount;
      return RecordDownload(name, raised, away, first);
    }
  }
  relocks_ = 0;
  return Stage(*list, name, found, raised);
}

Status DownloadBatch::Stage(StagedList& list, const ShortText& name, const ListedLine& found, bool& raised) {
  StagedLine* line = list.LineAt(found.offset);
  StagedLine added;
  if (line) {
    // Raised again before it is written: from what the list holds now, once
    // more than the raises already waiting.
    added = *line;
    added.old_head = found.line;
    ++added.raises;
  } else {
    added.offset = found.offset;
    added.old_head = found.line;
    added.name = name;
    added.raises = 1;
  }
  // A counter that is not a number leaves the list as it is: writing the
  // line back unchanged would only risk it for nothing.
  if (!RaiseStagedLine(run_.Settings.CounterTemplate, added)) {
    if (summary_) {
      RunSummary::Add(summary_->unraisable, list.kept_at + ": " + std::string(found.line.View()),
                      summary_->unraisable_more);
    }
    if (list.lines.empty()) {
      lists_.erase(std::find_if(lists_.begin(), lists_.end(), [&](auto& l) { return l.get() == &list; }));
      if (lists_.empty()) started_ = 0;
    }
    return Status();
  }
  if (line) {
    *line = added;
  } else {
    list.lines.push_back(added);
    line = &list.lines.back();
    ++line_count_;
  }
  raised = true;
  return Echo(list, *line);
}

// Echoes the raised line as it will stand in the list: its first characters,
// which for a line past 255 characters whose new head is short take in some
// of the rest it keeps, read from the locked list.
Status DownloadBatch::Echo(StagedList& list, const StagedLine& line) {
  std::string echo = " " + line.new_head.substr(0, kEchoWidth);
  size_t shown = echo.size() - 1;
  if (shown < kEchoWidth && line.old_head.length == ShortText::kMax) {
    std::string rest(kEchoWidth - shown, '\0');
    size_t got = 0;
    if (Status s = list.locked->ReadAt(line.offset + ShortText::kMax, rest.data(), rest.size(), &got); !s.ok()) {
      return s.At(kReadRaisedLine);
    }
    rest.resize(got);
    echo += rest.substr(0, rest.find_first_of("\r\n\x1A"));
  }
  events_.Echo(echo);
  return Status();
}

Status DownloadBatch::Commit() {
  // Lists copied over by the batches before have had this batch's time for
  // their last writers to finish.
  size_t earlier = retired_.size();
  if (!lists_.empty()) {
    std::vector<StagedList*> lists;
    for (auto& list : lists_) lists.push_back(list.get());
    uint32_t raised = 0;
    ListCommit commit(files_, run_.Settings.CounterTemplate, journal_, events_);
    if (Status s = commit.Run(lists, raised, retired_); !s.ok()) {
      // Not tried again: what the journal holds of the batch is for the
      // next run to finish, and what it does not hold is counted again.
      Release();
      return s;
    }
    run_.HitCount = static_cast<uint16_t>(run_.HitCount + raised);
    Release();
  }
  return CarryOver(false, earlier);
}

Status DownloadBatch::CarryOver(bool wait, size_t count) {
  size_t kept = 0;
  for (size_t i = 0; i < count && i < retired_.size(); ++i) {
    bool busy = false;
    if (Status s = ::CarryOver(files_, retired_[i], wait, busy); !s.ok()) return s;
    if (!busy) continue;
    if (kept != i) retired_[kept] = std::move(retired_[i]);
    ++kept;
  }
  // The ones let go leave the front; those still held, and those not yet
  // looked at, stay in their order.
  size_t looked = std::min(count, retired_.size());
  retired_.erase(retired_.begin() + static_cast<std::ptrdiff_t>(kept),
                 retired_.begin() + static_cast<std::ptrdiff_t>(looked));
  return Status();
}

Status DownloadBatch::Finish() {
  if (Status s = Commit(); !s.ok()) return s;
  return CarryOver(true, retired_.size());
}

void DownloadBatch::Release() {
  lists_.clear();
  line_count_ = 0;
  started_ = 0;
}

void DownloadBatch::Abandon() { Release(); }
