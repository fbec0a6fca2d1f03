// The NOCOUNT patterns: file extensions that are never counted.
#ifndef ZANDREL_LOG_EXCLUSION_H_
#define ZANDREL_LOG_EXCLUSION_H_

#include "base/settings_record.h"
#include "base/short_text.h"

// True when `pattern` matches the start of `extension`, case ignored. A '?'
// matches any character, also past the extension's end; a '*' ends the pattern,
// so "*", "" and "*ZI" match every extension, the empty one too.
bool MatchExcludePattern(const ShortText& pattern, const ShortText& extension);

// True when one of the first ExcludeCount patterns of the settings matches.
bool IsExcluded(const SettingsRecord& settings, const ShortText& extension);

#endif  // ZANDREL_LOG_EXCLUSION_H_
