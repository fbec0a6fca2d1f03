#include "log/download_entry.h"

#include "log/exclusion.h"
#include "textutil/text_ops.h"

LogLineVerdict ExamineMarkedLine(const SettingsRecord& settings, const ShortText& line, size_t found, ShortText& name) {
  ShortText after(line.View().substr(found + settings.SendMarker.length));
  // Boards write a tab after the name as often as a blank.
  name = CleanFileName(NthWord(1, after, kBlankOrTab));
  return JudgeSentName(settings, name);
}

LogLineVerdict JudgeSentName(const SettingsRecord& settings, const ShortText& name) {
  if (name.View().find('.') == std::string_view::npos) return LogLineVerdict::kNoName;
  if (IsExcluded(settings, ExtensionOf(name))) return LogLineVerdict::kExcluded;
  return LogLineVerdict::kSentFile;
}

ShortText CleanFileName(const ShortText& word) {
  std::string_view file = word.View();
  // The lists name a file without its drive or directory, in either form.
  // Every sent file's name passes here: the separators are looked for by
  // hand, as a search for any of a set tries each character on its own.
  size_t start = file.size();
  while (start > 0 && !IsPathSeparator(file[start - 1])) --start;
  file.remove_prefix(start);
  ShortText name;
  for (char c : file) {
    char upper = UpperChar(c);
    if (kNameChars.Has(upper)) name.Append(upper);
  }
  return name;
}
