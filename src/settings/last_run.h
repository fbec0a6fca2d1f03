// The last-run stamp "zdlast.run" in the program directory: one 6-byte record,
// the day number (u16) and time of day in seconds (i32), little-endian.
#ifndef ZANDREL_SETTINGS_LAST_RUN_H_
#define ZANDREL_SETTINGS_LAST_RUN_H_

#include <cstdint>

#include "base/run_stamp.h"
#include "base/run_state.h"
#include "base/short_text.h"
#include "base/status.h"

class FileSystem;
struct ClockReading;

// Fills run.LastRun from the stamp file beside the program file at
// `program_path`, creating it with 01/01/80 00:00 on the first run. A
// read-only file fails with 5, a short one with 100.
Status LoadLastRun(RunState& run, FileSystem& files, std::string_view program_path);

// Sets run.LastRun to the date and time of `now` and stores it. The file is
// replaced in one step, so a failure leaves the previous stamp whole.
Status SaveLastRun(RunState& run, FileSystem& files, std::string_view program_path, const ClockReading& now);

// The stamp file's path for a program file at `program_path`.
std::string StampPath(std::string_view program_path);

// The record's bytes, in file order.
void EncodeRunStamp(const RunStamp& stamp, uint8_t (&record)[6]);
RunStamp DecodeRunStamp(const uint8_t (&record)[6]);

#endif  // ZANDREL_SETTINGS_LAST_RUN_H_
