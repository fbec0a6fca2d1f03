// The program-wide variables of the run. Every one of them is named here and
// nowhere else; the operations of the other subsystems read and update them.
#ifndef ZANDREL_RUN_GLOBALS_H_
#define ZANDREL_RUN_GLOBALS_H_

#include <cstdint>

#include "settings/date_time.h"
#include "settings/settings.h"
#include "textutil/short_text.h"

extern ShortText CurrentLine;    // the line being read (settings file, then log)
extern SettingsRecord Settings;  // filled once by ReadSettings
extern RunStamp LastRun;         // end of the previous complete run
extern RunStamp LogStamp;        // stamp of the latest log line taken
extern uint16_t LineCount;       // log lines read; wraps after 65535
extern uint16_t TargetCount;     // lookups started; wraps after 65535
extern uint16_t HitCount;        // counters raised; wraps after 65535

#endif  // ZANDREL_RUN_GLOBALS_H_
