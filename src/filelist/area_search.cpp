#include "filelist/area_search.h"

#include <cstdint>

#include "filelist/counter_field.h"
#include "filelist/list_rewrite.h"
#include "platform/file_system.h"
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
};

Status Failed(const Status& s, uint16_t step) { return s.At(FailPlace(kPlaceAreaSearch, step)); }

constexpr int kEchoWidth = 70;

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

// Where the first line that lists a name was found: its number (from 1; 0
// when no line does), its first 255 characters, and the list's identity as it
// was searched.
struct ListedLine {
  uint32_t number = 0;
  ShortText line;
  FileIdentity read_as;
};

Status FindListedLine(FileSystem& files, const ShortText& list_path, const ShortText& name, ListedLine& found) {
  found.number = 0;
  // Taken before reading: a change made while the list is read shows later.
  if (Status s = files.IdentifyFile(list_path, &found.read_as); !s.ok()) return Failed(s, kIdentifyList);
  TextReader list;
  if (Status s = list.Open(files, list_path); !s.ok()) return Failed(s, kOpenList);
  for (uint32_t number = 1; found.number == 0; ++number) {
    bool at_end = false;
    if (Status s = list.AtEnd(at_end); !s.ok()) return Failed(s, kListAtEnd);
    if (at_end) break;
    std::string_view view;
    if (Status s = list.ReadLineView(view); !s.ok()) return Failed(s, kReadList);
    if (ListsName(view, name)) {
      found.number = number;
      found.line.Assign(view);
    }
  }
  if (Status s = list.Close(); !s.ok()) return Failed(s, kCloseList);
  return Status();
}

void ShowRaisedLine(LineSink& console, const BumpedLine& bumped) {
  ShortText echo(" ");
  echo.Append(BumpedLineHead(bumped, kEchoWidth).View());
  console.WriteLine(echo.View());
}

// Looks in one area. `listed` is true when the area's list has a line for
// `name`: the lookup ends there, whether or not the line could be raised.
Status RecordInArea(RunState& run, FileSystem& files, LineSink& console, const ShortText& area, const ShortText& name,
                    bool& listed) {
  listed = false;
  ShortText list_path = area;
  list_path.Append("files.bbs");
  if (!FileExists(files, list_path)) return Status();
  ListedLine found;
  if (Status s = FindListedLine(files, list_path, name, found); !s.ok()) return s;
  if (found.number == 0) return Status();
  listed = true;
  BumpedLine bumped;
  // A counter that is not a number leaves the list as it is: writing it back
  // unchanged would only risk it for nothing.
  if (!BumpCounter(run.Settings.CounterTemplate, found.line, bumped)) return Status();
  ShowRaisedLine(console, bumped);
  // The list changed while it was rewritten: raise the line again in what it
  // holds now, so the download counts once. Should the line be gone or
  // unraisable by then, the list stays as the board left it.
  for (;;) {
    bool replaced = false;
    if (Status s = RewriteList(files, area, found.number, bumped, found.read_as, replaced); !s.ok()) return s;
    if (replaced) {
      ++run.HitCount;
      return Status();
    }
    if (Status s = FindListedLine(files, list_path, name, found); !s.ok()) return s;
    if (found.number == 0 || !BumpCounter(run.Settings.CounterTemplate, found.line, bumped)) return Status();
  }
}

}  // namespace

Status RecordDownload(RunState& run, FileSystem& files, LineSink& console, const ShortText& name) {
  ++run.TargetCount;
  // With no area list there is nothing to search; reading standard input in
  // its place would take the lines of a log piped in there.
  if (run.Settings.AreaListPath.Empty()) return Status();
  TextReader areas;
  if (Status s = areas.Open(files, run.Settings.AreaListPath); !s.ok()) return Failed(s, kOpenAreaList);
  for (;;) {
    bool at_end = false;
    if (Status s = areas.AtEnd(at_end); !s.ok()) return Failed(s, kAreaListAtEnd);
    if (at_end) break;
    ShortText entry;
    if (Status s = areas.ReadLine(entry); !s.ok()) return Failed(s, kReadAreaList);
    bool listed = false;
    ShortText area = WithTrailingBackslash(NthWord(1, entry, kBlankOnly));
    if (Status s = RecordInArea(run, files, console, area, name, listed); !s.ok()) return s;
    if (listed) break;
  }
  if (Status s = areas.Close(); !s.ok()) return Failed(s, kCloseAreaList);
  return Status();
}
