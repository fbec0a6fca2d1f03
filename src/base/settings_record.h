// The values of the settings file, as the run's other parts read them.
#ifndef ZANDREL_BASE_SETTINGS_RECORD_H_
#define ZANDREL_BASE_SETTINGS_RECORD_H_

#include <cstdint>

#include "base/short_text.h"

inline constexpr int kMaxExcludes = 50;

struct SettingsRecord {
  ShortText ExcludeList[kMaxExcludes];  // entries 0..ExcludeCount-1, at most 3 characters each
  int16_t ExcludeCount = 0;
  ShortText LogFilePath;
  ShortText CounterTemplate;
  ShortText AreaListPath;
  ShortText SendMarker;
  // The path was cut where the line was, past 255 characters: as it stands
  // it names another file, and is not to be opened.
  bool LogFilePathCut = false;
  bool AreaListPathCut = false;
};

#endif  // ZANDREL_BASE_SETTINGS_RECORD_H_
