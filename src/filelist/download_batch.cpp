#include "filelist/download_batch.h"

#include <algorithm>

#include "filelist/area_search.h"
#include "filelist/counter_field.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/text_reader.h"
#include "textutil/text_ops.h"

namespace {

constexpr int kEchoWidth = 70;
// How often a lookup or a commit tries again when a writer that ignores the
// lock keeps changing a list under it.
constexpr int kRounds = 8;
// How many times the end of a run carries over what was appended to lists it
// replaced, each time to lists replaced by the time before.
constexpr int kFinishRounds = 20;

// Echoes the raised line as it will stand in the list: its first characters,
// which for a line past 255 characters whose rebuilt head is short include
// some of the rest it keeps, read from the locked list.
Status ShowRaisedLine(LineSink& console, const BumpedLine& bumped, const ListedLine& found, ReadableFile& list) {
  ShortText head = BumpedLineHead(bumped, kEchoWidth);
  std::string echo = " " + std::string(head.View());
  if (head.length < kEchoWidth && found.line.length == ShortText::kMax) {
    TextReader reader;
    if (Status s = reader.OpenOn(list); !s.ok()) return RewriteFailed(s, kOpenList);
    ShortText line;
    bool more = false;
    for (uint32_t number = 1; number <= found.number; ++number) {
      if (more) {
        if (Status s = reader.SkipRestOfLine(); !s.ok()) return RewriteFailed(s, kReadCopiedLine);
      }
      if (Status s = reader.ReadLineHead(line, more); !s.ok()) return RewriteFailed(s, kReadRaisedLine);
    }
    if (more) {
      if (Status s = reader.ReadSomeOfRest(echo, kEchoWidth - head.length); !s.ok()) {
        return RewriteFailed(s, kReadRaisedLine);
      }
    }
  }
  console.WriteLine(echo);
  return Status();
}

Status KeptChanging(const ShortText& path) {
  return RewriteFailed(
      Status::IoError(kAccessDenied, "replace", path.View(), "", "the list changed on every attempt to rewrite it"),
      kListKeptChanging);
}

std::string DirectoryKey(const ShortText& path) { return std::string(DirectoryOf(path).View()); }

}  // namespace

DownloadBatch::DownloadBatch(RunState& run, FileSystem& files, LineSink& console, Process& process, Clock& clock,
                             ProgressRecord& record, std::function<Status()> store, RunSummary* summary)
    : run_(run),
      files_(files),
      console_(console),
      process_(process),
      clock_(clock),
      record_(record),
      store_(std::move(store)),
      summary_(summary) {}

DownloadBatch::~DownloadBatch() { Abandon(); }

DownloadBatch::List* DownloadBatch::Find(const ShortText& kept_at) {
  for (auto& list : lists_) {
    if (list->kept_at == kept_at) return list.get();
  }
  return nullptr;
}

bool DownloadBatch::Due() const {
  return Pending() && (raise_count_ >= kMaxRaises || clock_.MonotonicMillis() - started_ >= kMaxHoldMillis);
}

Status DownloadBatch::Lock(const ShortText& kept_at, bool& changed_meanwhile, const FileIdentity* searched_as) {
  changed_meanwhile = false;
  std::unique_ptr<ReadableFile> locked;
  bool busy = false;
  // A lookup never waits for a lock while it holds others, which a node
  // waiting for this one may want: what waits is committed first.
  bool wait = searched_as == nullptr;
  if (Status s = files_.OpenLocked(kept_at, wait, &locked, &busy); !s.ok()) return RewriteFailed(s, kLockList);
  if (busy) {
    if (Status s = Commit(); !s.ok()) return s;
    if (Status s = files_.OpenLocked(kept_at, true, &locked, &busy); !s.ok()) return RewriteFailed(s, kLockList);
  }
  FileIdentity now;
  if (Status s = locked->Identify(&now); !s.ok()) return RewriteFailed(s, kLockList);
  if (searched_as && !(now == *searched_as)) {
    changed_meanwhile = true;
    return Status();
  }
  auto list = std::make_unique<List>();
  list->kept_at = kept_at;
  list->locked = std::move(locked);
  list->read_as = now;
  if (lists_.empty()) started_ = clock_.MonotonicMillis();
  lists_.push_back(std::move(list));
  return Status();
}

Status DownloadBatch::RecordDownload(const ShortText& name, uint64_t offset, bool& raised) {
  raised = false;
  ++run_.TargetCount;
  for (int round = 0; round < kRounds; ++round) {
    ListedLine found;
    if (Status s = FindDownload(run_.Settings, files_, name, found, summary_, memory_.get()); !s.ok()) {
      return s;
    }
    if (found.number == 0) {
      if (summary_ && !run_.Settings.AreaListPath.Empty()) {
        RunSummary::Add(summary_->unlisted, std::string(name.View()), summary_->unlisted_more);
      }
      return Status();
    }
    ShortText kept_at;
    if (Status s = files_.LinkTarget(found.list_path, &kept_at); !s.ok()) return RewriteFailed(s, kFindList);
    List* list = Find(kept_at);
    if (list) {
      // A line raised again before it is written must start from its raised
      // form, and a list changed under the lock is read afresh: both are
      // what a commit gives.
      bool again = std::any_of(list->raises.begin(), list->raises.end(),
                               [&](const Raise& r) { return r.line.number == found.number; });
      if (again || !(found.read_as == list->read_as)) {
        if (Status s = Commit(); !s.ok()) return s;
        continue;
      }
    } else {
      bool changed = false;
      if (Status s = Lock(kept_at, changed, &found.read_as); !s.ok()) return s;
      if (changed) continue;
      list = lists_.back().get();
    }
    Raise raise{name, offset, LineRaise{found.number, BumpedLine()}};
    // A counter that is not a number leaves the list as it is: writing it
    // back unchanged would only risk it for nothing.
    if (!BumpCounter(run_.Settings.CounterTemplate, found.line, raise.line.bumped)) {
      if (summary_) {
        RunSummary::Add(summary_->unraisable, std::string(kept_at.View()) + ": " + std::string(found.line.View()),
                        summary_->unraisable_more);
      }
      if (list->raises.empty() && list->appended.empty()) {
        lists_.erase(std::find_if(lists_.begin(), lists_.end(), [&](auto& l) { return l.get() == list; }));
        if (lists_.empty()) started_ = 0;
      }
      return Status();
    }
    if (Status s = ShowRaisedLine(console_, raise.line.bumped, found, *list->locked); !s.ok()) return s;
    list->raises.push_back(raise);
    ++raise_count_;
    raised = true;
    return Status();
  }
  return KeptChanging(name);
}

Status DownloadBatch::Reread(List& list) {
  if (list.copy_written) files_.RemoveFile(list.backup);
  list.copy_written = false;
  list.locked.reset();
  // The list may have been put in place anew: lock what the name leads to now.
  bool busy = false;
  if (Status s = files_.OpenLocked(list.kept_at, true, &list.locked, &busy); !s.ok()) {
    return RewriteFailed(s, kLockList);
  }
  if (Status s = list.locked->Identify(&list.read_as); !s.ok()) return RewriteFailed(s, kLockList);
  TextReader reader;
  std::vector<Raise> kept;
  for (Raise& raise : list.raises) {
    if (Status s = reader.OpenOn(*list.locked); !s.ok()) return RewriteFailed(s, kOpenList);
    ShortText line;
    if (Status s = FindListedLine(reader, raise.name, raise.line.number, line); !s.ok()) return s;
    // A line gone, or no longer raisable, stays as the board left it.
    if (raise.line.number == 0 || !BumpCounter(run_.Settings.CounterTemplate, line, raise.line.bumped)) continue;
    kept.push_back(raise);
  }
  list.raises = std::move(kept);
  return Status();
}

Status DownloadBatch::WriteCopy(List& list) {
  for (int round = 0; round < kRounds; ++round) {
    // A writer that ignores the lock may have changed the list since its
    // lines were found: they are found again in what it holds now.
    FileIdentity now;
    if (Status s = list.locked->Identify(&now); !s.ok()) return RewriteFailed(s, kCheckList);
    if (!(now == list.read_as)) {
      if (Status s = Reread(list); !s.ok()) return s;
    }
    std::sort(list.raises.begin(), list.raises.end(),
              [](const Raise& a, const Raise& b) { return a.line.number < b.line.number; });
    std::vector<LineRaise> lines;
    for (const Raise& raise : list.raises) lines.push_back(raise.line);
    if (Status s = PrepareBackup(files_, list.kept_at, list.backup); !s.ok()) return s;
    if (Status s = WriteRaisedCopy(files_, *list.locked, list.backup, list.kept_at, lines, list.appended, list.copy);
        !s.ok()) {
      return s;
    }
    if (!list.copy.owner_kept) WarnOwner(list.kept_at);
    if (list.copy.ended_early) {
      if (Status s = Reread(list); !s.ok()) return s;
      continue;
    }
    list.copy_written = true;
    if (Status s = files_.IdentifyFile(list.backup, &list.written); !s.ok()) return RewriteFailed(s, kIdentifyBackup);
    return Status();
  }
  return KeptChanging(list.kept_at);
}

// A writer that ignores the lock and appends entries every few milliseconds
// would have every copy outrun by its next entry: when the list only grew
// past what the copy read, the copy goes in, and what was appended is carried
// over from the old file (CarryOver).
bool DownloadBatch::OnlyGrew(List& list, const FileIdentity& now) {
  return now.device == list.read_as.device && now.inode == list.read_as.inode && now.size > list.copy.bytes_read &&
         list.copy.bytes_read == list.read_as.size && StillBegins(*list.locked, list.copy.bytes_read, list.copy.digest);
}

void DownloadBatch::RecordPending(size_t first_list, size_t first_raise) {
  record_.lists.resize(first_list);
  record_.raises.resize(first_raise);
  for (const auto& list : lists_) {
    uint32_t index = static_cast<uint32_t>(record_.lists.size());
    record_.lists.push_back(PendingList{list->kept_at, list->read_as, list->written});
    for (const Raise& raise : list->raises) {
      record_.raises.push_back(PendingRaise{raise.offset, index, raise.name, raise.line.bumped.value});
    }
  }
  std::sort(record_.raises.begin() + static_cast<std::ptrdiff_t>(first_raise), record_.raises.end(),
            [](const PendingRaise& a, const PendingRaise& b) { return a.offset < b.offset; });
}

Status DownloadBatch::Commit() {
  if (lists_.empty()) return CarryOver(kCarryOverMillis);
  const size_t first_list = record_.lists.size(), first_raise = record_.raises.size();
  for (int round = 0;; ++round) {
    if (round == kRounds) return KeptChanging(lists_.front()->kept_at);
    if (round > 0 && process_.BreakRequested()) return Status::Break();
    for (auto& list : lists_) {
      if (list->replaced || list->copy_written) continue;
      if (Status s = WriteCopy(*list); !s.ok()) return s;
    }
    // Every copy is on disk and the record names them before any list is
    // replaced: whatever happens from here, the next run can tell which
    // replaces happened.
    RecordPending(first_list, first_raise);
    if (Status s = store_(); !s.ok()) return s;
    bool all_replaced = true;
    for (auto& list : lists_) {
      if (list->replaced) continue;
      FileIdentity now;
      if (Status s = files_.IdentifyFile(list->kept_at, &now); !s.ok()) return RewriteFailed(s, kCheckList);
      bool held_open = files_.CanReplaceOpenFiles();
      bool unchanged = now == list->read_as;
      if (!held_open && unchanged) {
        // The host will not replace a file held open: the list is let go
        // first. Its lock kept every writer out until now; one that slipped
        // in since is caught here, and the list read again under the lock.
        list->locked->Close();
        list->locked.reset();
        if (Status s = files_.IdentifyFile(list->kept_at, &now); !s.ok()) return RewriteFailed(s, kCheckList);
        unchanged = now == list->read_as;
      }
      // What was added to a list after it was read is carried over from the
      // old file, which only a host that replaces open files keeps to read.
      if (!unchanged && !(held_open && OnlyGrew(*list, now))) {
        // Replacing it now would drop what another writer just put in.
        if (Status s = Reread(*list); !s.ok()) return s;
        all_replaced = false;
        continue;
      }
      if (Status s = files_.ReplaceFile(list->backup, list->kept_at); !s.ok()) return RewriteFailed(s, kReplaceList);
      list->replaced = true;
      run_.HitCount = static_cast<uint16_t>(run_.HitCount + list->raises.size());
      replaced_dirs_.emplace(DirectoryKey(list->kept_at), list->kept_at);
      // The old file, kept open, shows what a writer that ignored the lock
      // added to it after it was read; a host that replaces no open file
      // lets no such writer in.
      if (held_open) {
        retired_.push_back(
            Retired{list->kept_at, std::move(list->locked), list->copy.bytes_read, clock_.MonotonicMillis()});
      }
    }
    if (all_replaced) break;
  }
  Release();
  return CarryOver(kCarryOverMillis);
}

Status DownloadBatch::CarryOver(uint64_t min_age) {
  uint64_t now = clock_.MonotonicMillis();
  for (auto it = retired_.begin(); it != retired_.end();) {
    if (now - it->replaced_at < min_age) {
      ++it;
      continue;
    }
    FileIdentity old;
    if (Status s = it->old->Identify(&old); !s.ok()) return RewriteFailed(s, kCheckList);
    if (old.size > it->copied) {
      // Appended to the old list after it was read, by a writer that ignored
      // the lock: it belongs at the end of the new one.
      std::string bytes(old.size - it->copied, '\0');
      size_t got = 0;
      if (Status s = it->old->ReadAt(it->copied, bytes.data(), bytes.size(), &got); !s.ok()) {
        return RewriteFailed(s, kReadCopiedLine);
      }
      bytes.resize(got);
      List* list = Find(it->kept_at);
      if (!list) {
        bool changed = false;
        if (Status s = Lock(it->kept_at, changed, nullptr); !s.ok()) return s;
        list = lists_.back().get();
      }
      list->appended += bytes;
    }
    it->old->Close();
    it = retired_.erase(it);
  }
  return Status();
}

Status DownloadBatch::Finish() {
  // Carrying entries over rewrites their lists, whose old files may take
  // entries in turn: go on until a look finds nothing more.
  for (int round = 0; round < kFinishRounds && (Pending() || !retired_.empty()); ++round) {
    if (Status s = Commit(); !s.ok()) return s;
    uint64_t youngest = 0;
    for (const Retired& r : retired_) youngest = std::max(youngest, r.replaced_at);
    uint64_t age = clock_.MonotonicMillis() - youngest;
    if (!retired_.empty() && age < kCarryOverMillis) clock_.SleepMillis(static_cast<int>(kCarryOverMillis - age));
    if (Status s = CarryOver(0); !s.ok()) return s;
  }
  return Commit();
}

void DownloadBatch::Release() {
  lists_.clear();
  raise_count_ = 0;
  started_ = 0;
}

void DownloadBatch::Abandon() {
  for (auto& list : lists_) {
    if (list->copy_written && !list->replaced) files_.RemoveFile(list->backup);
  }
  Release();
}

std::vector<ShortText> DownloadBatch::TakeReplacedDirectories() {
  std::vector<ShortText> paths;
  for (const auto& [directory, path] : replaced_dirs_) paths.push_back(path);
  replaced_dirs_.clear();
  return paths;
}

void DownloadBatch::WarnOwner(const ShortText& path) {
  if (!warned_.insert(std::string(path.View())).second) return;
  std::string message = "zandrel: " + std::string(path.View()) +
                        ": the rewritten list could not be given back its owner; it now belongs to the user "
                        "running zandrel\n";
  process_.WriteStderr(message);
}
