/*
 * Defines the run's shared variables, with stamps and counters at zero.
 */
#include "run/globals.h"

ShortText CurrentLine;
SettingsRecord Settings;
RunStamp LastRun{0, 0};
RunStamp LogStamp{0, 0};
uint16_t LineCount = 0;
uint16_t TargetCount = 0;
uint16_t HitCount = 0;
