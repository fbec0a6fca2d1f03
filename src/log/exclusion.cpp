#include "log/exclusion.h"

#include "textutil/text_ops.h"

bool MatchExcludePattern(const ShortText& pattern, const ShortText& extension) {
  ShortText p = UpperText(pattern);
  ShortText e = UpperText(extension);
  std::string_view significant = p.View();
  significant = significant.substr(0, significant.find('*'));
  for (size_t i = 0; i < significant.size(); ++i) {
    if (significant[i] == '?') continue;
    if (i >= e.length || e.chars[i] != significant[i]) return false;
  }
  return true;
}

bool IsExcluded(const SettingsRecord& settings, const ShortText& extension) {
  for (int i = 0; i < settings.ExcludeCount && i < kMaxExcludes; ++i) {
    if (MatchExcludePattern(settings.ExcludeList[i], extension)) return true;
  }
  return false;
}
