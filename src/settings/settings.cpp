#include "settings/settings.h"

#include "platform/text_reader.h"
#include "textutil/path_ops.h"
#include "textutil/text_ops.h"

namespace {

constexpr int kMaxKeyLength = 20;

enum : uint16_t {
  kOpenSettings = 1,
  kSettingsAtEnd,
  kReadSettingsLine,
  kCloseSettings,
};

Status Failed(const Status& s, uint16_t step) { return s.At(FailPlace(kPlaceSettings, step)); }

void ApplySetting(SettingsRecord& settings, const ShortText& line) {
  ShortText key = UpperText(NthWord(1, line, kBlankOnly));
  key.Truncate(kMaxKeyLength);
  if (key == "LOGFILE") {
    settings.LogFilePath = NthWord(2, line, kBlankOnly);
  } else if (key == "FLSEARCH") {
    settings.AreaListPath = NthWord(2, line, kBlankOnly);
  } else if (key == "COUNTER") {
    settings.CounterTemplate = NthWord(2, line, kBlankOnly);
  } else if (key == "SENDID") {
    settings.SendMarker = NthWord(2, line, kBlankOnly);
  } else if (key == "NOCOUNT") {
    if (settings.ExcludeCount >= kMaxExcludes) return;
    ShortText pattern = NthWord(2, line, kBlankOnly);
    pattern.Truncate(3);
    settings.ExcludeList[settings.ExcludeCount++] = pattern;
  }
}

}  // namespace

ShortText SettingsPath(const ShortText& program_path) {
  ShortText path = ProgramDirectory(program_path);
  path.Append("ZANDREL.CFG");
  return path;
}

Status ReadSettings(RunState& run, FileSystem& files, const ShortText& program_path) {
  TextReader file;
  if (Status s = file.Open(files, SettingsPath(program_path)); !s.ok()) return Failed(s, kOpenSettings);
  run.Settings.ExcludeCount = 0;
  for (;;) {
    bool at_end = false;
    if (Status s = file.AtEnd(at_end); !s.ok()) return Failed(s, kSettingsAtEnd);
    if (at_end) break;
    if (Status s = file.ReadLine(run.CurrentLine); !s.ok()) return Failed(s, kReadSettingsLine);
    const ShortText& line = run.CurrentLine;
    if (line.length > 0 && (line.At(1) == '%' || line.At(1) == ';')) continue;
    ApplySetting(run.Settings, line);
  }
  if (Status s = file.Close(); !s.ok()) return Failed(s, kCloseSettings);
  return Status();
}
