#include "run/run_sequence.h"

#include <cstdio>

#include "base/run_state.h"
#include "base/status.h"
#include "filelist/area_search.h"
#include "log/download_entry.h"
#include "log/log_scan.h"
#include "platform/env.h"
#include "platform/text_reader.h"
#include "run/console_output.h"
#include "run/progress_screen.h"
#include "settings/last_run.h"
#include "settings/settings.h"
#include "textutil/text_ops.h"

namespace {

enum : uint16_t {
  kOpenLog = 1,
  kLogAtEnd,
  kReadLog,
  kCloseLog,
};

Status Failed(const Status& s, uint16_t step) { return s.At(FailPlace(kPlaceLog, step)); }

// One run of the program over its board.
class Run {
 public:
  explicit Run(Env& env) : env_(env), console_(screen_, env.process) {}

  Status Execute();
  // Takes the screen down if the run ended early, writes the report the
  // status calls for and gives the exit status.
  int Finish(const Status& status);

 private:
  Status AtEndOfLog(bool& at_end) {
    Status s = log_.AtEnd(at_end);
    // A break while a piped log was waiting looks like its end: act on it first.
    if (env_.process.BreakRequested()) return Status::Break();
    return s.ok() ? s : Failed(s, kLogAtEnd);
  }
  Status ReadLogLine();
  // The count phase's look at a line: a sent file that counts is looked up.
  Status Examine(const ShortText& line) {
    if (!ExamineLogLine(state_.Settings, line, name_)) return Status();
    return RecordDownload(state_, env_.files, console_, name_);
  }
  Status SkipPhase();
  Status CountPhase();
  void WriteClosingReport();

  Env& env_;
  RunState state_;
  StampMemo stamp_memo_;
  ProgressScreen screen_;
  ConsoleOutput console_;
  TextReader log_;
  ShortText program_path_;
  ShortText name_;  // the sent file's name, when a line holds one
};

Status Run::ReadLogLine() {
  if (Status s = log_.ReadLine(state_.CurrentLine); !s.ok()) return Failed(s, kReadLog);
  ++state_.LineCount;
  screen_.ShowProgress(state_);
  return Status();
}

// Reads the lines logged up to the previous run. The line whose stamp first
// passes LastRun ends the phase; it is examined too, since it is the first
// line logged after the previous run.
Status Run::SkipPhase() {
  bool newer = StampIsNewer(state_);  // a stamp before 1980 skips nothing
  while (!newer) {
    bool at_end = false;
    if (Status s = AtEndOfLog(at_end); !s.ok()) return s;
    if (at_end) break;
    if (Status s = ReadLogLine(); !s.ok()) return s;
    if (!HasStampShape(state_.CurrentLine)) continue;
    ParseLogStamp(state_, stamp_memo_, state_.CurrentLine);
    newer = StampIsNewer(state_);
    if (newer) {
      if (Status s = Examine(state_.CurrentLine); !s.ok()) return s;
    }
  }
  return Status();
}

Status Run::CountPhase() {
  for (;;) {
    bool at_end = false;
    if (Status s = AtEndOfLog(at_end); !s.ok()) return s;
    if (at_end) return Status();
    if (Status s = log_.ReadLine(state_.CurrentLine); !s.ok()) return Failed(s, kReadLog);
    ParseLogStamp(state_, stamp_memo_, state_.CurrentLine);
    ++state_.LineCount;
    screen_.ShowProgress(state_);
    if (Status s = Examine(state_.CurrentLine); !s.ok()) return s;
  }
}

Status Run::Execute() {
  env_.process.StartBreakWatch();
  screen_.device().StartOnHost(env_.process, env_.terminal, env_.clock);
  if (!env_.process.ProgramPath(program_path_)) program_path_ = ShortText();
  if (Status s = ReadSettings(state_, env_.files, program_path_); !s.ok()) return s;
  if (Status s = LoadLastRun(state_, env_.files, program_path_); !s.ok()) return s;
  state_.TargetCount = 0;
  state_.HitCount = 0;
  screen_.BuildScreen();
  state_.LineCount = 0;
  log_.SetBeforeWait([this] {
    if (screen_.IsBuilt()) screen_.ShowBeforeWait();
  });
  if (Status s = log_.Open(env_.files, state_.Settings.LogFilePath); !s.ok()) return Failed(s, kOpenLog);
  SetLogStampStart(state_);
  screen_.ShowStartPoint(state_);
  if (Status s = SkipPhase(); !s.ok()) return s;
  if (Status s = CountPhase(); !s.ok()) return s;
  if (Status s = log_.Close(); !s.ok()) return Failed(s, kCloseLog);
  if (Status s = SaveLastRun(state_, env_.files, program_path_, env_.clock.Now()); !s.ok()) return s;
  screen_.CloseScreen();
  WriteClosingReport();
  return Status();
}

void Run::WriteClosingReport() {
  console_.WriteLine("");
  console_.WriteLine(" Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers");
  console_.WriteLine("");
  ShortText last(" ");
  last.Append(IntToText(state_.HitCount).View());
  last.Append(" Files Updated ....");
  console_.WriteLine(last.View());
}

int Run::Finish(const Status& status) {
  if (status.ok()) return 0;
  if (status.IsBreak()) {
    // As the screen service acts on a break: "^C" at the cursor, in the output
    // window while it is up.
    console_.WriteLine("^C");
    screen_.TearDown();
    return kBreakStatus;
  }
  screen_.TearDown();
  char report[64];
  int n = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.", status.code() & 0xFFFF,
                        status.place() >> 16, status.place() & 0xFFFF);
  env_.process.WriteStdout(std::string_view(report, static_cast<size_t>(n)));
  env_.process.WriteStdout(env_.process.LineEnd());
  return status.code();
}

}  // namespace

int RunZandrel(Env& env) {
  Run run(env);
  return run.Finish(run.Execute());
}
