#include "filelist/area_search.h"

#include "platform/text_reader.h"
#include "textutil/text_ops.h"

namespace {

enum : uint16_t {
  kOpenAreaList = 1,
  kAreaListAtEnd,
  kReadAreaList,
  kCloseAreaList,
  kOpenList,
  kListAtEnd,
  kReadList,
  kCloseList,
  kIdentifyList,
  kAreaPathHoldsNul,
};

Status Failed(const Status& s, uint16_t step) { return s.At(FailPlace(kPlaceAreaSearch, step)); }

// Notes, once, an area passed over for want of its directory or its list.
void NoteMissingArea(FileSystem& files, const ShortText& area, RunSummary& summary) {
  std::string text(area.View());
  if (summary.missing_directories.count(text) || summary.missing_lists.count(text)) return;
  if (summary.missing_directories.size() + summary.missing_lists.size() >= RunSummary::kMaxKept) return;
  ShortText directory = area;
  directory.Append(".");
  FileFacts facts;
  Status looked = files.LookAt(directory, &facts);
  bool no_directory =
      looked.code() == kPathNotFound || looked.code() == kFileNotFound || (looked.ok() && !facts.exists);
  // A look that fails otherwise tells neither: better unsaid than said wrong.
  if (!looked.ok() && !no_directory) return;
  (no_directory ? summary.missing_directories : summary.missing_lists).insert(text);
}

// Searches one area's list; `found.number` stays 0 when it has no line for
// the name.
Status SearchArea(FileSystem& files, const ShortText& area, const ShortText& name, ListedLine& found,
                  RunSummary* summary) {
  ShortText list_path = area;
  list_path.Append("files.bbs");
  if (!FileExists(files, list_path)) {
    if (summary) NoteMissingArea(files, area, *summary);
    return Status();
  }
  // Taken before reading: a change made while the list is read shows later.
  FileIdentity read_as;
  if (Status s = files.IdentifyFile(list_path, &read_as); !s.ok()) return Failed(s, kIdentifyList);
  TextReader list;
  if (Status s = list.Open(files, list_path); !s.ok()) return Failed(s, kOpenList);
  uint32_t number = 0;
  ShortText line;
  if (Status s = FindListedLine(list, name, number, line); !s.ok()) return s;
  if (Status s = list.Close(); !s.ok()) return Failed(s, kCloseList);
  if (number == 0) return Status();
  found.number = number;
  found.area = area;
  found.list_path = list_path;
  found.line = line;
  found.read_as = read_as;
  return Status();
}

}  // namespace

// As UpperText(NthWord(1, line, blank)) == name, without building either
// text: every line of every list searched passes here, and nearly all of them
// differ from the name in their first characters.
bool ListsName(std::string_view line, const ShortText& name) {
  size_t pos = 0;
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (line.size() - pos < name.length) return false;
  for (int i = 0; i < name.length; ++i, ++pos) {
    if (line[pos] == ' ' || UpperChar(line[pos]) != name.chars[i]) return false;
  }
  return pos == line.size() || line[pos] == ' ';
}

Status FindListedLine(TextReader& list, const ShortText& name, uint32_t& number, ShortText& line) {
  number = 0;
  for (uint32_t n = 1;; ++n) {
    bool at_end = false;
    if (Status s = list.AtEnd(at_end); !s.ok()) return Failed(s, kListAtEnd);
    if (at_end) return Status();
    std::string_view view;
    if (Status s = list.ReadLineView(view); !s.ok()) return Failed(s, kReadList);
    if (ListsName(view, name)) {
      number = n;
      line.Assign(view);
      return Status();
    }
  }
}

Status FindDownload(const SettingsRecord& settings, FileSystem& files, const ShortText& name, ListedLine& found,
                    RunSummary* summary) {
  found = ListedLine();
  // With no area list there is nothing to search; reading standard input in
  // its place would take the lines of a log piped in there.
  if (settings.AreaListPath.Empty()) return Status();
  TextReader areas;
  if (Status s = areas.Open(files, settings.AreaListPath); !s.ok()) return Failed(s, kOpenAreaList);
  for (;;) {
    bool at_end = false;
    if (Status s = areas.AtEnd(at_end); !s.ok()) return Failed(s, kAreaListAtEnd);
    if (at_end) break;
    ShortText entry;
    if (Status s = areas.ReadLine(entry); !s.ok()) return Failed(s, kReadAreaList);
    ShortText area = WithTrailingBackslash(NthWord(1, entry, kBlankOnly));
    if (area.View().find('\0') != std::string_view::npos) {
      return Status::IoError(kPathNotFound, "open", area.View(), "", "the area's path holds a NUL byte")
          .At(FailPlace(kPlaceAreaSearch, kAreaPathHoldsNul));
    }
    if (Status s = SearchArea(files, area, name, found, summary); !s.ok()) return s;
    if (found.number != 0) break;
  }
  if (Status s = areas.Close(); !s.ok()) return Failed(s, kCloseAreaList);
  return Status();
}
