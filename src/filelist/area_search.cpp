#include "filelist/area_search.h"

#include <cstdint>

#include "filelist/counter_field.h"
#include "filelist/list_rewrite.h"
#include "platform/files.h"
#include "run/console_output.h"
#include "run/failure.h"
#include "run/globals.h"
#include "textutil/path_ops.h"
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

void Check(int code, uint16_t step) { CheckIo(code, FailPlace(kPlaceAreaSearch, step)); }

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

// The number (from 1) of the first line of the list that lists `name`, with
// that line's first 255 characters in `line`; 0 when no line does. `read_as`
// is the list's identity as it was searched.
uint32_t FindListedLine(const ShortText& list_path, const ShortText& name, ShortText& line,
                        dos::FileIdentity& read_as) {
  // Taken before reading: a change made while the list is read shows later.
  Check(dos::IdentifyFile(list_path, read_as), kIdentifyList);
  dos::TextReader list;
  Check(list.Open(list_path), kOpenList);
  uint32_t number = 0;
  uint32_t found = 0;
  while (found == 0) {
    bool at_end = false;
    Check(list.AtEnd(at_end), kListAtEnd);
    if (at_end) break;
    std::string_view view;
    Check(list.ReadLineView(view), kReadList);
    ++number;
    if (ListsName(view, name)) {
      found = number;
      line.Assign(view);
    }
  }
  Check(list.Close(), kCloseList);
  return found;
}

void ShowRaisedLine(const BumpedLine& bumped) {
  ShortText echo(" ");
  echo.Append(BumpedLineHead(bumped, kEchoWidth).View());
  ConsoleWriteLine(echo.View());
}

// True when the area's list has a line for `name`: the lookup ends there,
// whether or not the line could be raised.
bool RecordInArea(const ShortText& area, const ShortText& name) {
  ShortText list_path = area;
  list_path.Append("files.bbs");
  if (!FileExists(list_path)) return false;
  ShortText line;
  dos::FileIdentity read_as;
  uint32_t line_number = FindListedLine(list_path, name, line, read_as);
  if (line_number == 0) return false;
  BumpedLine bumped;
  // A counter that is not a number leaves the list as it is: writing it back
  // unchanged would only risk it for nothing.
  if (!BumpCounter(line, bumped)) return true;
  ShowRaisedLine(bumped);
  // The list changed while it was rewritten: raise the line again in what it
  // holds now, taking back the hit first so the download counts once. Should
  // the line be gone or unraisable by then, the list stays as the board left it.
  while (!RewriteList(area, line_number, bumped, read_as)) {
    --HitCount;
    line_number = FindListedLine(list_path, name, line, read_as);
    if (line_number == 0 || !BumpCounter(line, bumped)) break;
  }
  return true;
}

}  // namespace

void RecordDownload(const ShortText& name) {
  ++TargetCount;
  // With no area list there is nothing to search; reading standard input in
  // its place would take the lines of a log piped in there.
  if (Settings.AreaListPath.Empty()) return;
  dos::TextReader areas;
  Check(areas.Open(Settings.AreaListPath), kOpenAreaList);
  for (;;) {
    bool at_end = false;
    Check(areas.AtEnd(at_end), kAreaListAtEnd);
    if (at_end) break;
    ShortText entry;
    Check(areas.ReadLine(entry), kReadAreaList);
    if (RecordInArea(WithTrailingBackslash(NthWord(1, entry, kBlankOnly)), name)) break;
  }
  Check(areas.Close(), kCloseAreaList);
}
