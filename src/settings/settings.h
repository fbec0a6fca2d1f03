// The settings file "ZANDREL.CFG" in the program directory: the program's only
// configuration.
#ifndef ZANDREL_SETTINGS_SETTINGS_H_
#define ZANDREL_SETTINGS_SETTINGS_H_

#include <cstdint>

#include "textutil/short_text.h"

inline constexpr int kMaxExcludes = 50;


struct SettingsRecord {
  ShortText ExcludeList[kMaxExcludes];  // entries 0..ExcludeCount-1, at most 3 characters each
  int16_t ExcludeCount = 0;
  ShortText LogFilePath;
  ShortText CounterTemplate;
  ShortText AreaListPath;
  ShortText SendMarker;
};

// Fills `Settings` from the settings file. A missing or unreadable file ends
// the run with the runtime error report (2 when it is missing). Nothing in the
// contents is validated: unknown keys, comments and blank lines are skipped.
void ReadSettings();

#endif  // ZANDREL_SETTINGS_SETTINGS_H_
