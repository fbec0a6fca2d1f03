#include "log/exclusion.h"

#include "textutil/text_ops.h"

bool MatchExcludePattern(const ShortText& pattern, const ShortText& extension) {
  // Every sent file's extension is tried against every pattern: compared in
  // place, a character at a time, as no character raises to '*' or '?'.
  for (int i = 0; i < pattern.length; ++i) {
    char wanted = UpperChar(pattern.chars[i]);
    if (wanted == '*') return true;
    if (wanted == '?') continue;
    if (i >= extension.length || UpperChar(extension.chars[i]) != wanted) return false;
  }
  return true;
}

bool IsExcluded(const SettingsRecord& settings, const ShortText& extension) {
  for (int i = 0; i < settings.ExcludeCount && i < kMaxExcludes; ++i) {
    if (MatchExcludePattern(settings.ExcludeList[i], extension)) return true;
  }
  return false;
}
