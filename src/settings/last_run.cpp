#include "settings/last_run.h"

#include "base/failure_places.h"
#include "platform/file_system.h"
#include "platform/record_file.h"
#include "settings/date_time.h"
#include "textutil/path_ops.h"

namespace {}  // namespace

std::string StampPath(std::string_view program_path) { return PathIn(ProgramDirectory(program_path), "zdlast.run"); }

void EncodeRunStamp(const RunStamp& stamp, uint8_t (&record)[6]) {
  uint32_t time = static_cast<uint32_t>(stamp.time);
  record[0] = static_cast<uint8_t>(stamp.date);
  record[1] = static_cast<uint8_t>(stamp.date >> 8);
  for (int i = 0; i < 4; ++i) record[2 + i] = static_cast<uint8_t>(time >> (8 * i));
}

RunStamp DecodeRunStamp(const uint8_t (&record)[6]) {
  uint32_t time = 0;
  for (int i = 3; i >= 0; --i) time = (time << 8) | record[2 + i];
  return RunStamp{static_cast<DayNumber>(record[0] | (record[1] << 8)), static_cast<DayTime>(time)};
}

Status LoadLastRun(RunState& run, FileSystem& files, std::string_view program_path) {
  std::string path = StampPath(program_path);
  uint8_t record[6];
  if (!FileExists(files, path)) {
    run.LastRun.date = DateFromText(ShortText("mm/dd/yy"), ShortText("01/01/80"));
    run.LastRun.time = TimeFromText(ShortText("hh:mm"), ShortText("00:00"));
    EncodeRunStamp(run.LastRun, record);
    // Written whole in one step, so a run killed here never leaves an empty stamp.
    if (Status s = ReplaceWithRecord(files, path, record); !s.ok()) return s.At(kMakeFirstStamp);
  }
  if (Status s = ReadFirstRecord(files, path, record); !s.ok()) return s.At(kReadStamp);
  run.LastRun = DecodeRunStamp(record);
  return Status();
}

Status SaveLastRun(RunState& run, FileSystem& files, std::string_view program_path, const ClockReading& now) {
  // Date and time from one reading: read apart, a run ending at midnight
  // could store one day's date with the next day's time.
  run.LastRun.date = TodayDate(now);
  run.LastRun.time = NowTime(now);
  uint8_t record[6];
  EncodeRunStamp(run.LastRun, record);
  if (Status s = ReplaceWithRecord(files, StampPath(program_path), record); !s.ok()) return s.At(kStoreStamp);
  return Status();
}
