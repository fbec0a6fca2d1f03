// The state of one run: the line being read, the settings, the stamps and the
// counts the progress screen and the closing report show, in one object that
// the run sequence owns and hands by reference to the operations that read or
// update them, so that nothing below run/ keeps state of its own. A test
// makes a fresh one.
#ifndef ZANDREL_BASE_RUN_STATE_H_
#define ZANDREL_BASE_RUN_STATE_H_

#include <cstdint>

#include "base/run_stamp.h"
#include "base/settings_record.h"
#include "base/short_text.h"

struct RunState {
  ShortText CurrentLine;     // the line being read: the settings file's, then the log's
  SettingsRecord Settings;   // filled once by ReadSettings
  RunStamp LastRun{0, 0};    // end of the previous complete run
  RunStamp LogStamp{0, 0};   // stamp of the latest log line taken
  uint16_t LineCount = 0;    // log lines read; wraps after 65535
  uint16_t TargetCount = 0;  // lookups started; wraps after 65535
  uint16_t HitCount = 0;     // counters raised; wraps after 65535
};

#endif  // ZANDREL_BASE_RUN_STATE_H_
