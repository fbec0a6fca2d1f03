#include "settings/settings.h"

#include "platform/files.h"
#include "run/failure.h"
#include "run/globals.h"
#include "textutil/path_ops.h"
#include "textutil/text_ops.h"

namespace {

constexpr int kMaxKeyLength = 20;

void ApplySetting(const ShortText& line) {
  ShortText key = UpperText(NthWord(1, line, kBlankOnly));
  key.Truncate(kMaxKeyLength);
  if (key == "LOGFILE") {
    Settings.LogFilePath = NthWord(2, line, kBlankOnly);
  } else if (key == "FLSEARCH") {
    Settings.AreaListPath = NthWord(2, line, kBlankOnly);
  } else if (key == "COUNTER") {
    Settings.CounterTemplate = NthWord(2, line, kBlankOnly);
  } else if (key == "SENDID") {
    Settings.SendMarker = NthWord(2, line, kBlankOnly);
  } else if (key == "NOCOUNT") {
    if (Settings.ExcludeCount >= kMaxExcludes) return;
    ShortText pattern = NthWord(2, line, kBlankOnly);
    pattern.Truncate(3);
    Settings.ExcludeList[Settings.ExcludeCount++] = pattern;
  }
}

}  // namespace

void ReadSettings() {
  ShortText path = ProgramDirectory();
  path.Append("ZANDREL.CFG");
  dos::TextReader file;
  CheckIo(file.Open(path), FailPlace(kPlaceSettings, 1));
  Settings.ExcludeCount = 0;
  for (;;) {
    bool at_end = false;
    CheckIo(file.AtEnd(at_end), FailPlace(kPlaceSettings, 2));
    if (at_end) break;
    CheckIo(file.ReadLine(CurrentLine), FailPlace(kPlaceSettings, 3));
    if (CurrentLine.length > 0 && (CurrentLine.At(1) == '%' || CurrentLine.At(1) == ';')) continue;
    ApplySetting(CurrentLine);
  }
  CheckIo(file.Close(), FailPlace(kPlaceSettings, 4));
}
