#include "log/download_entry.h"

#include "filelist/area_search.h"
#include "log/exclusion.h"
#include "run/globals.h"
#include "textutil/text_ops.h"

namespace {

// What a name in the board's file lists may hold. Lower case is left out on
// purpose: a lower-case word in the log is dropped, not converted.
constexpr CharSet AllowedNameChars{"#-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"};

}  // namespace

void ExamineLogLine(const ShortText& line) {
  std::string_view marker = Settings.SendMarker.View();
  if (marker.empty()) return;
  size_t found = line.View().find(marker);
  if (found == std::string_view::npos) return;
  ShortText after(line.View().substr(found + marker.size()));
  // `line` may be CurrentLine itself: it is not read again from here on.
  CurrentLine = CleanFileName(NthWord(1, after, kBlankOnly));
  if (CurrentLine.View().find('.') == std::string_view::npos) return;
  if (IsExcluded(ExtensionOf(CurrentLine))) return;
  RecordDownload(CurrentLine);
}

ShortText CleanFileName(const ShortText& word) {
  ShortText name;
  for (char c : word.View()) {
    if (AllowedNameChars.Has(c)) name.Append(c);
  }
  return name;
}
