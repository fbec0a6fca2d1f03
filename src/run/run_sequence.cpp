#include "run/run_sequence.h"

#include "log/download_entry.h"
#include "log/log_scan.h"
#include "platform/console.h"
#include "platform/files.h"
#include "run/console_output.h"
#include "run/failure.h"
#include "run/globals.h"
#include "run/progress_screen.h"
#include "settings/last_run.h"
#include "settings/settings.h"
#include "textutil/text_ops.h"

namespace {

bool AtEndOfLog(dos::TextReader& log) {
  bool at_end = false;
  int e = log.AtEnd(at_end);
  // A break while a piped log was waiting looks like its end: act on it first.
  CheckBreak();
  CheckIo(e, FailPlace(kPlaceLog, 2));
  return at_end;
}

void ReadLogLine(dos::TextReader& log) {
  CheckIo(log.ReadLine(CurrentLine), FailPlace(kPlaceLog, 3));
  ++LineCount;
  ShowProgress();
}

// Reads the lines logged up to the previous run. The line whose stamp first
// passes LastRun ends the phase; it is examined too, since it is the first
// line logged after the previous run.
void SkipPhase(dos::TextReader& log) {
  bool newer = StampIsNewer();  // a stamp before 1980 skips nothing
  while (!newer && !AtEndOfLog(log)) {
    ReadLogLine(log);
    if (!HasStampShape(CurrentLine)) continue;
    ParseLogStamp(CurrentLine);
    newer = StampIsNewer();
    if (newer) ExamineLogLine(CurrentLine);
  }
}

void CountPhase(dos::TextReader& log) {
  while (!AtEndOfLog(log)) {
    CheckIo(log.ReadLine(CurrentLine), FailPlace(kPlaceLog, 3));
    ParseLogStamp(CurrentLine);
    ++LineCount;
    ShowProgress();
    ExamineLogLine(CurrentLine);
  }
}

void WriteClosingReport() {
  ConsoleWriteLine("");
  ConsoleWriteLine(" Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers");
  ConsoleWriteLine("");
  ShortText last(" ");
  last.Append(IntToText(HitCount).View());
  last.Append(" Files Updated ....");
  ConsoleWriteLine(last.View());
}

}  // namespace

int RunZandrel() {
  host::InstallBreakHandler();
  StartScreenServices();
  ReadSettings();
  LoadLastRun();
  TargetCount = 0;
  HitCount = 0;
  BuildScreen();
  LineCount = 0;
  dos::TextReader log;
  CheckIo(log.Open(Settings.LogFilePath), FailPlace(kPlaceLog, 1));
  SetLogStampStart();
  ShowStartPoint();
  SkipPhase(log);
  CountPhase(log);
  CheckIo(log.Close(), FailPlace(kPlaceLog, 4));
  SaveLastRun();
  CloseScreen();
  WriteClosingReport();
  return 0;
}
