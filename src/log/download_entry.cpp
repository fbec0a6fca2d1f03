#include "log/download_entry.h"

#include "log/exclusion.h"
#include "textutil/text_ops.h"

namespace {

// What a name in the board's file lists may hold. Lower case is left out on
// purpose: a lower-case word in the log is dropped, not converted.
constexpr CharSet AllowedNameChars{"#-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"};

}  // namespace

bool ExamineLogLine(const SettingsRecord& settings, const ShortText& line, ShortText& name) {
  std::string_view marker = settings.SendMarker.View();
  if (marker.empty()) return false;
  size_t found = line.View().find(marker);
  if (found == std::string_view::npos) return false;
  ShortText after(line.View().substr(found + marker.size()));
  name = CleanFileName(NthWord(1, after, kBlankOnly));
  if (name.View().find('.') == std::string_view::npos) return false;
  return !IsExcluded(settings, ExtensionOf(name));
}

ShortText CleanFileName(const ShortText& word) {
  ShortText name;
  for (char c : word.View()) {
    if (AllowedNameChars.Has(c)) name.Append(c);
  }
  return name;
}
