#include "log/download_entry.h"

#include "log/exclusion.h"
#include "textutil/text_ops.h"

namespace {

// What a name in the board's file lists may hold. Lower case is left out on
// purpose: a lower-case word in the log is dropped, not converted.
constexpr CharSet AllowedNameChars{"#-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"};

}  // namespace

LogLineVerdict ExamineMarkedLine(const SettingsRecord& settings, const ShortText& line, size_t found, ShortText& name) {
  ShortText after(line.View().substr(found + settings.SendMarker.length));
  name = CleanFileName(NthWord(1, after, kBlankOnly));
  if (name.View().find('.') == std::string_view::npos) return LogLineVerdict::kNoName;
  if (IsExcluded(settings, ExtensionOf(name))) return LogLineVerdict::kExcluded;
  return LogLineVerdict::kSentFile;
}

ShortText CleanFileName(const ShortText& word) {
  ShortText name;
  for (char c : word.View()) {
    if (AllowedNameChars.Has(c)) name.Append(c);
  }
  return name;
}
