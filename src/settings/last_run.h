// The last-run stamp "zdlast.run" in the program directory: one 6-byte record,
// the day number (u16) and time of day in seconds (i32), little-endian.
#ifndef ZANDREL_SETTINGS_LAST_RUN_H_
#define ZANDREL_SETTINGS_LAST_RUN_H_

#include <cstdint>

#include "settings/date_time.h"

// Fills LastRun from the stamp file, creating it with 01/01/80 00:00 on the
// first run. A read-only file ends the run with 5, a short one with 100.
void LoadLastRun();

// Sets LastRun to now and stores it. The file is replaced in one step, so a
// failure leaves the previous stamp whole.
void SaveLastRun();

// The record's bytes, in file order.
void EncodeRunStamp(const RunStamp& stamp, uint8_t (&record)[6]);
RunStamp DecodeRunStamp(const uint8_t (&record)[6]);

#endif  // ZANDREL_SETTINGS_LAST_RUN_H_
