#include "settings/last_run.h"

#include "platform/files.h"
#include "run/failure.h"
#include "run/globals.h"
#include "textutil/path_ops.h"

namespace {

ShortText StampPath() {
  ShortText path = ProgramDirectory();
  path.Append("zdlast.run");
  return path;
}

}  // namespace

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

void LoadLastRun() {
  ShortText path = StampPath();
  uint8_t record[6];
  if (!FileExists(path)) {
    LastRun.date = DateFromText(ShortText("mm/dd/yy"), ShortText("01/01/80"));
    LastRun.time = TimeFromText(ShortText("hh:mm"), ShortText("00:00"));
    EncodeRunStamp(LastRun, record);
    // Written whole in one step, so a run killed here never leaves an empty stamp.
    CheckIo(dos::ReplaceWithRecord(path, record), FailPlace(kPlaceLastRun, 1));
  }
  CheckIo(dos::ReadFirstRecord(path, record), FailPlace(kPlaceLastRun, 2));
  LastRun = DecodeRunStamp(record);
}

void SaveLastRun() {
  ShortText path = StampPath();
  LastRun.date = TodayDate();
  LastRun.time = NowTime();
  uint8_t record[6];
  EncodeRunStamp(LastRun, record);
  CheckIo(dos::ReplaceWithRecord(path, record), FailPlace(kPlaceLastRun, 3));
}
