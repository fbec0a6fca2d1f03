#include "filelist/area_search.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>

#include "base/failure_places.h"
#include "filelist/list_index.h"
#include "platform/text_reader.h"
#include "textutil/path_ops.h"
#include "textutil/text_ops.h"

namespace {

// What follows an area's path, kept between lookups, when the area list's
// line was cut in that path: a line feed, which no line read holds.
constexpr char kCutMark = '\n';

// How many lines an index grows by between two looks at the budget.
constexpr uint32_t kLinesBetweenFits = 4096;

// Why an area has no list to search now.
AwayArea WhyNoList(FileSystem& files, const std::string& area) {
  FileFacts facts;
  Status looked = files.LookAt(PathIn(area, "."), &facts);
  if (looked.ok()) return facts.exists ? AwayArea::kNone : AwayArea::kNoDirectory;
  if (looked.code() == kFileNotFound) return AwayArea::kNoDirectory;
  if (looked.code() == kPathNotFound) {
    bool unmapped = looked.reason().find("drive is not mapped") != std::string_view::npos;
    return unmapped ? AwayArea::kUnmappedDrive : AwayArea::kNoDirectory;
  }
  // Refused, or a look that failed otherwise: its list may be there.
  return AwayArea::kRefused;
}

bool Noted(const std::string& area, const RunSummary& summary) {
  return summary.missing_lists.count(area) || summary.missing_directories.count(area) ||
         summary.unmapped_areas.count(area) || summary.refused_areas.count(area);
}

// Notes, once, an area passed over for want of its directory or its list.
void NoteMissingArea(const std::string& area, AwayArea why, RunSummary& summary) {
  // In AwayArea's order: kNone is an area with no files.bbs.
  std::set<std::string>* sets[] = {&summary.missing_lists, &summary.missing_directories, &summary.unmapped_areas,
                                   &summary.refused_areas};
  size_t kept = 0;
  for (std::set<std::string>* set : sets) {
    if (set->count(area)) return;
    kept += set->size();
  }
  if (kept >= RunSummary::kMaxKept) return;
  sets[static_cast<int>(why)]->insert(area);
}

// A file read from places of the reader's choosing, at most `span` bytes at a
// time, without moving the file's own place: one line is wanted from the
// middle of a list, not the 256 KiB a reader takes in at once, and a place is
// chosen without a call to the system.
class ReadsAt : public ReadableFile {
 public:
  ReadsAt(ReadableFile& file, size_t span) : file_(file), span_(span) {}
  Status Read(char* buffer, size_t n, size_t* got) override {
    Status s = file_.ReadAt(place_, buffer, std::min(n, span_), got);
    place_ += *got;
    return s;
  }
  bool WouldWait() override { return false; }
  bool IsOnDisk() override { return true; }
  Status Seek(uint64_t offset) override {
    place_ = offset;
    return Status();
  }
  Status ReadAt(uint64_t offset, char* buffer, size_t n, size_t* got) override {
    return file_.ReadAt(offset, buffer, n, got);
  }
  Status Identify(FileIdentity* identity) override { return file_.Identify(identity); }
  Status Close() override { return Status(); }  // the file stays its owner's

 private:
  ReadableFile& file_;
  size_t span_;
  uint64_t place_ = 0;
};

// Enough for a line's first 255 characters and its line end, and more.
constexpr size_t kLineSpan = 4096;

// One lookup: the areas of the area list in order, each list searched for the
// name. Without memory every file is read afresh. With it, what earlier
// lookups read is used for as long as its file keeps the identity it was read
// in, and what this lookup reads is kept in turn.
class Lookup {
 public:
  Lookup(const SettingsRecord& settings, FileSystem& files, const ShortText& name, ListedLine& found,
         RunSummary* summary, LookupMemory* memory, const AreaEntry* first)
      : settings_(settings),
        files_(files),
        name_(name),
        found_(found),
        summary_(summary),
        memory_(memory),
        first_(first) {
    // A name no key stands for is looked for by reading.
    if (memory_ && !KeyOfName(name_, key_)) memory_ = nullptr;
  }

  Status Run();

 private:
  Status CheckAreaList(TextReader& areas);
  Status NextArea(TextReader& areas, uint32_t rank, std::string& area, bool& at_end);
  Status SearchArea(const std::string& area, uint32_t rank);
  Status SearchKept(const std::string& area, const std::string& list_path, uint32_t rank, bool& changed);
  Status ReadLine(const std::string& area, const std::string& list_path, const ListIndex::Line& at,
                  const FileIdentity& read_as, bool& changed);
  Status ReadOn(const std::string& area, const std::string& list_path, uint32_t rank, bool& changed);
  Status ReadList(const std::string& area, const std::string& list_path, uint32_t rank);
  Status Scan(TextReader& list, const std::string& list_path, ListIndex* index, uint32_t& number, ShortText& line,
              uint64_t& offset);
  Status OpenKept(const std::string& list_path, const FileIdentity& read_as, std::unique_ptr<ReadableFile>& file,
                  bool& changed);
  Status Close(ReadableFile& file);
  void Found(const std::string& area, const std::string& list_path, uint32_t number, uint64_t offset,
             const ShortText& line, const FileIdentity& read_as);
  // An area with no list to search: the first one away is kept in the
  // result, as it might have listed the name first.
  void PassOver(const std::string& area) {
    // Once one area was away, the others only need naming, once.
    if (found_.away != AwayArea::kNone && (!summary_ || Noted(area, *summary_))) return;
    AwayArea why = WhyNoList(files_, area);
    if (summary_) NoteMissingArea(area, why, *summary_);
    if (why != AwayArea::kNone && found_.away == AwayArea::kNone) {
      found_.away = why;
      found_.away_area = area;
    }
  }

  const SettingsRecord& settings_;
  FileSystem& files_;
  const ShortText& name_;
  ListedLine& found_;
  RunSummary* summary_;
  LookupMemory* memory_;
  const AreaEntry* first_;
  uint32_t key_ = 0;
  bool areas_kept_ = false;  // the memory's areas are this area list's
};

Status Lookup::Run() {
  if (settings_.AreaListPathCut) {
    return Status::IoError(kPathNotFound, "open", settings_.AreaListPath.View(), "",
                           "the path runs past the 255 characters a line of ZANDREL.CFG holds, and was cut")
        .At(kOpenAreaList);
  }
  TextReader areas;
  if (Status s = areas.Open(files_, settings_.AreaListPath); !s.ok()) return s.At(kOpenAreaList);
  if (memory_) {
    if (Status s = CheckAreaList(areas); !s.ok()) return s;
  }
  if (first_) {
    if (Status s = SearchArea(first_->area, first_->rank); !s.ok()) return s;
  }
  // Its own area lists the name, or is away and might.
  bool done = found_.number != 0 || found_.away != AwayArea::kNone;
  for (uint32_t rank = 0; !done; ++rank) {
    std::string area;
    bool at_end = false;
    if (Status s = NextArea(areas, rank, area, at_end); !s.ok()) return s;
    if (at_end) break;
    if (first_ && rank == first_->rank) continue;
    if (!area.empty() && area.back() == kCutMark) {
      // Another directory than the area list names, the path as cut: passed
      // over, and said.
      if (summary_ && summary_->cut_areas.size() < RunSummary::kMaxKept) {
        summary_->cut_areas.insert(area.substr(0, area.size() - 1));
      }
      continue;
    }
    if (area.find('\0') != std::string::npos) {
      return Status::IoError(kPathNotFound, "open", area, "", "the area's path holds a NUL byte").At(kAreaPathHoldsNul);
    }
    if (Status s = SearchArea(area, rank); !s.ok()) return s;
    if (found_.number != 0) break;
  }
  if (Status s = areas.Close(); !s.ok()) return s.At(kCloseAreaList);
  return Status();
}

Status Lookup::CheckAreaList(TextReader& areas) {
  // A pipe or a device gives other lines at each reading: nothing of it is
  // kept.
  if (!areas.file()->IsOnDisk()) return Status();
  FileIdentity now;
  if (Status s = areas.file()->Identify(&now); !s.ok()) {
    if (!files_.IsPlainFile(settings_.AreaListPath)) return Status();
    return s.At(kIdentifyAreaList);
  }
  const AreaListMemo& memo = memory_->area_list();
  if (!memo.known || !(memo.read_as == now)) memory_->StartAreaList(now);
  areas_kept_ = memory_->area_list().kept;
  return Status();
}

Status Lookup::NextArea(TextReader& areas, uint32_t rank, std::string& area, bool& at_end) {
  at_end = false;
  if (areas_kept_) {
    const AreaListMemo& memo = memory_->area_list();
    if (rank < memo.areas.size()) {
      area = memo.areas[rank];
      return Status();
    }
    if (memo.complete) {
      at_end = true;
      return Status();
    }
    // The lines before were read by earlier lookups.
    if (areas.Offset() != memo.next_offset) {
      if (Status s = areas.SeekTo(memo.next_offset); !s.ok()) return s.At(kReadAreaList);
    }
  }
  if (Status s = areas.AtEnd(at_end); !s.ok()) return s.At(kAreaListAtEnd);
  if (at_end) {
    if (areas_kept_) memory_->EndAreaList();
    return Status();
  }
  ShortText entry;
  bool more = false;
  if (Status s = areas.ReadLineHead(entry, more); !s.ok()) return s.At(kReadAreaList);
  if (more) {
    if (Status s = areas.SkipRestOfLine(); !s.ok()) return s.At(kReadAreaList);
  }
  ShortText word = NthWord(1, entry, kBlankOnly);
  area = word.View();
  // A directory of 255 characters or more fills the whole line read: it may
  // go on past what was read, and what was read would name another directory.
  size_t start = entry.View().find_first_not_of(' ');
  bool cut = more && start != std::string_view::npos && entry.View().find(' ', start) == std::string_view::npos;
  if (cut) {
    area += kCutMark;
  } else if (!area.empty() && area.back() != '\\' && area.back() != ':') {
    area += '\\';  // as WithTrailingBackslash, with room for it always
  }
  if (areas_kept_ && !memory_->AddArea(area, areas.Offset())) areas_kept_ = false;
  return Status();
}

Status Lookup::SearchArea(const std::string& area, uint32_t rank) {
  std::string list_path = PathIn(area, "files.bbs");
  if (memory_ && memory_->Index(list_path, rank)) {
    bool changed = false;
    if (Status s = SearchKept(area, list_path, rank, changed); !s.ok() || !changed) return s;
  }
  return ReadList(area, list_path, rank);
}

// One look at the list's state tells whether its index still holds. `changed`
// is set when it does not, and the list is to be read afresh.
Status Lookup::SearchKept(const std::string& area, const std::string& list_path, uint32_t rank, bool& changed) {
  changed = false;
  FileIdentity now;
  if (Status s = files_.IdentifyFile(list_path, &now); !s.ok()) {
    memory_->Forget(list_path);
    if (!FileExists(files_, list_path)) {
      PassOver(area);
      return Status();
    }
    return s.At(kIdentifySearchedList);
  }
  ListIndex* index = memory_->Index(list_path, rank);
  if (!(now == index->read_as())) {
    memory_->Forget(list_path);
    changed = true;
    return Status();
  }
  ListIndex::Line at;
  if (index->Find(key_, at)) return ReadLine(area, list_path, at, now, changed);
  if (index->complete()) return Status();
  return ReadOn(area, list_path, rank, changed);
}

// Opens a kept list, if it is still the file that was read: it may have been
// replaced since its state was looked at.
Status Lookup::OpenKept(const std::string& list_path, const FileIdentity& read_as, std::unique_ptr<ReadableFile>& file,
                        bool& changed) {
  if (Status s = files_.OpenForReading(list_path, &file); !s.ok()) return s.At(kOpenSearchedList);
  FileIdentity now;
  if (Status s = file->Identify(&now); !s.ok()) return s.At(kIdentifySearchedList);
  if (now == read_as) return Status();
  memory_->Forget(list_path);
  changed = true;
  return Close(*file);
}

Status Lookup::Close(ReadableFile& file) {
  if (Status s = file.Close(); !s.ok()) return s.At(kCloseSearchedList);
  return Status();
}

// The line the index names for the key, if it lists the name. Another word
// can have the same key: then the list is searched from its start.
Status Lookup::ReadLine(const std::string& area, const std::string& list_path, const ListIndex::Line& at,
                        const FileIdentity& read_as, bool& changed) {
  std::unique_ptr<ReadableFile> file;
  if (Status s = OpenKept(list_path, read_as, file, changed); !s.ok() || changed) return s;
  ReadsAt window(*file, kLineSpan);
  TextReader list;
  if (Status s = list.OpenOn(window); !s.ok()) return s.At(kReadSearchedList);
  if (Status s = list.SeekTo(at.offset); !s.ok()) return s.At(kReadSearchedList);
  bool at_end = false;
  if (Status s = list.AtEnd(at_end); !s.ok()) return s.At(kSearchedListAtEnd);
  ShortText line;
  uint32_t number = 0;
  uint64_t offset = at.offset;
  if (!at_end) {
    bool more = false;
    if (Status s = list.ReadLineHead(line, more); !s.ok()) return s.At(kReadSearchedList);
    if (ListsName(line.View(), name_)) number = at.number;
  }
  if (number == 0) {
    if (Status s = list.SeekTo(0); !s.ok()) return s.At(kReadSearchedList);
    if (Status s = FindListedLine(list, name_, number, line, &offset); !s.ok()) return s;
  }
  list.Close().IgnoreError();  // read through `file`, closed next
  if (Status s = Close(*file); !s.ok()) return s;
  if (number != 0) Found(area, list_path, number, offset, line, read_as);
  return Status();
}

// Goes on reading a list from where the index ends, indexing what it reads.
Status Lookup::ReadOn(const std::string& area, const std::string& list_path, uint32_t rank, bool& changed) {
  const ListIndex* index = memory_->Index(list_path, rank);
  FileIdentity read_as = index->read_as();
  uint64_t from = index->next_offset();
  std::unique_ptr<ReadableFile> file;
  if (Status s = OpenKept(list_path, read_as, file, changed); !s.ok() || changed) return s;
  ReadsAt rest(*file, SIZE_MAX);
  TextReader list;
  if (Status s = list.OpenOn(rest); !s.ok()) return s.At(kReadSearchedList);
  if (Status s = list.SeekTo(from); !s.ok()) return s.At(kReadSearchedList);
  uint32_t number = 0;
  ShortText line;
  uint64_t offset = 0;
  if (Status s = Scan(list, list_path, memory_->Index(list_path, rank), number, line, offset); !s.ok()) {
    return s;
  }
  list.Close().IgnoreError();  // read through `file`, closed next
  if (Status s = Close(*file); !s.ok()) return s;
  if (number != 0) Found(area, list_path, number, offset, line, read_as);
  return Status();
}

// The list read from its start, as a lookup that keeps nothing reads it; and
// indexed on the way, when there is memory for it.
Status Lookup::ReadList(const std::string& area, const std::string& list_path, uint32_t rank) {
  if (!FileExists(files_, list_path)) {
    PassOver(area);
    return Status();
  }
  // Taken before reading: a change made while the list is read shows later.
  FileIdentity read_as;
  if (Status s = files_.IdentifyFile(list_path, &read_as); !s.ok()) return s.At(kIdentifySearchedList);
  TextReader list;
  if (Status s = list.Open(files_, list_path); !s.ok()) return s.At(kOpenSearchedList);
  ListIndex* index = nullptr;
  if (memory_ && memory_->MayIndex(list_path)) index = &memory_->StartIndex(list_path, read_as, rank);
  uint32_t number = 0;
  ShortText line;
  uint64_t offset = 0;
  if (Status s = Scan(list, list_path, index, number, line, offset); !s.ok()) return s;
  if (Status s = list.Close(); !s.ok()) return s.At(kCloseSearchedList);
  if (number != 0) Found(area, list_path, number, offset, line, read_as);
  return Status();
}

// As FindListedLine, from where `list` stands, numbering on from the lines
// `index` has; each line read is added to it.
Status Lookup::Scan(TextReader& list, const std::string& list_path, ListIndex* index, uint32_t& number, ShortText& line,
                    uint64_t& line_offset) {
  number = 0;
  uint32_t n = index ? index->lines_read() : 0;
  bool at_end = false;
  for (;;) {
    if (Status s = list.AtEnd(at_end); !s.ok()) return s.At(kSearchedListAtEnd);
    if (at_end) break;
    uint64_t offset = list.Offset();
    std::string_view view;
    if (Status s = list.ReadLineView(view); !s.ok()) return s.At(kReadSearchedList);
    ++n;
    if (index && !index->Add(view, offset)) {
      memory_->Forget(list_path);
      index = nullptr;
    }
    // A long list must not outgrow the budget before it is read to its end.
    if (index && n % kLinesBetweenFits == 0 && !memory_->Fit(list_path)) index = nullptr;
    if (ListsName(view, name_)) {
      number = n;
      line.Assign(view);
      line_offset = offset;
      break;
    }
  }
  if (index) {
    index->Stop(list.Offset(), at_end);
    memory_->Fit(list_path);
  }
  return Status();
}

void Lookup::Found(const std::string& area, const std::string& list_path, uint32_t number, uint64_t offset,
                   const ShortText& line, const FileIdentity& read_as) {
  found_.number = number;
  found_.offset = offset;
  found_.area = area;
  found_.list_path = list_path;
  found_.line = line;
  found_.read_as = read_as;
}

}  // namespace

// As UpperText(NthWord(1, line, blank or tab)) == name, without building
// either text: every line of every list searched passes here, and nearly all
// of them differ from the name in their first characters.
bool ListsName(std::string_view line, const ShortText& name) {
  size_t pos = 0;
  while (pos < line.size() && kBlankOrTab.Has(line[pos])) ++pos;
  if (line.size() - pos < name.length) return false;
  for (int i = 0; i < name.length; ++i, ++pos) {
    if (kBlankOrTab.Has(line[pos]) || UpperChar(line[pos]) != name.chars[i]) return false;
  }
  return pos == line.size() || kBlankOrTab.Has(line[pos]);
}

Status FindListedLine(TextReader& list, const ShortText& name, uint32_t& number, ShortText& line, uint64_t* offset) {
  number = 0;
  for (uint32_t n = 1;; ++n) {
    bool at_end = false;
    if (Status s = list.AtEnd(at_end); !s.ok()) return s.At(kSearchedListAtEnd);
    if (at_end) return Status();
    if (offset) *offset = list.Offset();
    std::string_view view;
    if (Status s = list.ReadLineView(view); !s.ok()) return s.At(kReadSearchedList);
    if (ListsName(view, name)) {
      number = n;
      line.Assign(view);
      return Status();
    }
  }
}

Status FindDownload(const SettingsRecord& settings, FileSystem& files, const ShortText& name, ListedLine& found,
                    RunSummary* summary, LookupMemory* memory, const AreaEntry* first) {
  found = ListedLine();
  // With no area list there is nothing to search; reading standard input in
  // its place would take the lines of a log piped in there.
  if (settings.AreaListPath.Empty()) return Status();
  return Lookup(settings, files, name, found, summary, memory, first).Run();
}
