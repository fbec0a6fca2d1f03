#include "run/run_sequence.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "base/status.h"
#include "filelist/download_batch.h"
#include "filelist/pending_raises.h"
#include "log/download_entry.h"
#include "log/log_position.h"
#include "log/log_scan.h"
#include "platform/env.h"
#include "platform/host_facts.h"
#include "platform/text_reader.h"
#include "run/console_output.h"
#include "run/failure_report.h"
#include "run/progress_screen.h"
#include "run/summary_report.h"
#include "settings/date_time.h"
#include "settings/last_run.h"
#include "settings/progress_record.h"
#include "settings/settings.h"
#include "textutil/path_ops.h"
#include "textutil/text_ops.h"

namespace {

enum : uint16_t {
  kOpenLog = 1,
  kLogAtEnd,
  kReadLog,
  kCloseLog,
  kSeekLog,
};

// Further places of the stamp's module and of the progress record's.
constexpr uint16_t kLockBoard = 4;
constexpr uint16_t kSyncListDirectories = 5;

// Once this many raises wait in the record to be known durable, their lists'
// directories are synced and the record starts afresh from where the run is.
constexpr size_t kCheckpointRaises = 1024;
// How many lines pass between two looks at whether the batch is due.
constexpr int kDueEvery = 256;

Status Failed(const Status& s, uint16_t step) { return s.At(FailPlace(kPlaceLog, step)); }

// A stamp as the log writes its dates, for messages.
std::string StampText(const RunStamp& stamp) {
  ShortText text = TextFromDate(ShortText("mm/dd/yy"), stamp.date);
  text.Append(' ');
  text.Append(TextFromTime(ShortText("hh:mm"), stamp.time).View());
  return std::string(text.View());
}

// One run of the program over its board.
class Run {
 public:
  explicit Run(Env& env)
      : env_(env),
        console_(screen_, env.process),
        batch_(
            state_, env.files, console_, env.process, env.clock, record_, [this] { return StoreRecord(); }, &summary_) {
  }

  Status Execute();
  // Takes the screen down if the run ended early, writes the report the
  // status calls for, and the notes for standard error, and gives the exit
  // status.
  int Finish(const Status& status);

 private:
  Status AtEndOfLog(bool& at_end) {
    // A read that would wait on a pipe must not keep the batch's lists
    // locked: the board's nodes may be what the log waits for.
    if (batch_.Pending() && log_.WouldWait()) {
      if (Status s = batch_.Commit(); !s.ok()) return s;
      screen_.ShowProgress(state_);
    }
    Status s = log_.AtEnd(at_end);
    // A break while a piped log was waiting looks like its end: act on it first.
    if (env_.process.BreakRequested()) return Status::Break();
    return s.ok() ? s : Failed(s, kLogAtEnd);
  }
  Status ReadLogLine() {
    line_start_ = log_.Offset();
    any_line_read_ = true;
    if (Status s = log_.ReadLine(state_.CurrentLine); !s.ok()) return Failed(s, kReadLog);
    return Status();
  }
  // The count phase's look at a line: a sent file that counts is looked up,
  // unless the raise it led to is already on disk. Nearly every line of a log
  // names no sent file and is done with here.
  Status Examine(const ShortText& line) {
    ++summary_.examined;
    LogLineVerdict verdict = ExamineLogLine(state_.Settings, line, name_);
    if (verdict == LogLineVerdict::kSentFile) return ExamineSentFile();
    tail_grown_ = false;
    if (verdict != LogLineVerdict::kNoMarker) {
      ++summary_.marked;
      if (verdict == LogLineVerdict::kExcluded) ++summary_.excluded;
    }
    return Status();
  }
  Status ExamineSentFile();
  Status CommitIfDue();
  Status LockBoard();
  Status FindStartingPoint();
  // Turns the record's pending raises found on disk into lines known done.
  Status KeepDoneLines();
  Status SkipPhase();
  Status CountPhase();
  Status StoreRecord(bool durable = true) { return StoreProgress(env_.files, program_path_, record_, durable); }
  // Makes every replace so far durable and starts the record afresh from
  // where the log has been read.
  Status Checkpoint();
  Status StopForBreak();
  // The record says lines are counted from `offset` of this log on.
  Status MarkStart(uint64_t offset) {
    ReadableFile* log = log_.file();
    if (log == nullptr || !log->IsOnDisk()) return Status();  // a pipe keeps no place
    return MarkPosition(*log, offset, record_);
  }
  void WriteClosingReport();
  void Note(const std::string& text) { notes_.push_back("zandrel: " + text + "\n"); }

  Env& env_;
  RunState state_;
  StampMemo stamp_memo_;
  ProgressScreen screen_;
  ConsoleOutput console_;
  ProgressRecord record_;
  RunSummary summary_;
  RunStamp counted_after_{0, 0};  // the stamp the run started from; LastRun takes the new one
  DownloadBatch batch_;
  TextReader log_;
  std::unique_ptr<FileLock> board_lock_;
  ShortText program_path_;
  ShortText name_;  // the sent file's name, when a line holds one
  uint64_t line_start_ = 0;
  std::set<uint64_t> done_;  // lines whose raises an earlier run put on disk
  bool any_line_read_ = false;
  // The line that raised a file last, and the file: should the log's last
  // line have no line end, the next run must know what it raised.
  uint64_t raised_at_ = ~uint64_t{0};
  ShortText raised_name_;
  // A last line the last run read without its end and that has not grown
  // since: still the tail, unless this run reads further.
  bool tail_ = false;
  uint64_t tail_start_ = 0;
  ShortText tail_name_;
  // The line the last run read without its end, grown since: not to be
  // counted again for this name.
  bool tail_grown_ = false;
  ShortText grown_tail_name_;
  int due_countdown_ = kDueEvery;
  std::vector<std::string> notes_;
};

Status Run::ExamineSentFile() {
  ++summary_.marked;
  ++summary_.sent;
  uint64_t start = line_start_;
  bool grown_tail = tail_grown_;
  tail_grown_ = false;
  if (!done_.empty() && done_.count(start)) return Status();
  if (grown_tail && name_ == grown_tail_name_) {
    // Counted when the last run read this line before it was finished.
    raised_at_ = start;
    raised_name_ = name_;
    return Status();
  }
  bool raised = false;
  if (Status s = batch_.RecordDownload(name_, start, raised); !s.ok()) return s;
  if (raised) {
    raised_at_ = start;
    raised_name_ = name_;
  }
  // The record names every raise since the last checkpoint: keep it short.
  if (!batch_.Pending() && record_.raises.size() >= kCheckpointRaises) return Checkpoint();
  return Status();
}

Status Run::CommitIfDue() {
  // The batch's lists stay locked until it is written: while lines pass
  // with no send in them, the board's nodes must get them back all the same.
  if (--due_countdown_ > 0) return Status();
  due_countdown_ = kDueEvery;
  if (!batch_.Due()) return Status();
  if (Status s = batch_.Commit(); !s.ok()) return s;
  screen_.ShowProgress(state_);
  if (record_.raises.size() >= kCheckpointRaises) return Checkpoint();
  return Status();
}

Status Run::LockBoard() {
  ShortText path = ProgramDirectory(program_path_);
  path.Append("zandrel.lck");
  auto say_waiting = [&] {
    env_.process.WriteStderr("zandrel: another run is counting on this board; waiting for it to end (" +
                             ShownPath(path.View()) + ")\n");
  };
  if (Status s = env_.files.LockBoard(path, say_waiting, &board_lock_); !s.ok()) {
    return s.IsBreak() ? s : s.At(FailPlace(kPlaceLastRun, kLockBoard));
  }
  return Status();
}

Status Run::KeepDoneLines() {
  // The lists the last run replaced may still sit in directories never
  // synced: once they are, what they hold stays, and the record can say
  // plainly which lines ahead are done, in place of the replaces that tell.
  // A run stopped before it reaches those lines then hands them on as done,
  // and a replace this run makes is never taken for one the last run made.
  std::map<std::string, ShortText> directories;
  for (const PendingRaise& raise : record_.raises) {
    if (!done_.count(raise.offset)) continue;
    const ShortText& path = record_.lists[raise.list].path;
    directories.emplace(std::string(DirectoryOf(path).View()), path);
  }
  for (const auto& [directory, path] : directories) {
    if (Status s = env_.files.SyncDirectoryOf(path); !s.ok()) {
      return s.At(FailPlace(kPlaceProgress, kSyncListDirectories));
    }
  }
  done_.insert(record_.done.begin(), record_.done.end());
  record_.done.assign(done_.begin(), done_.end());
  record_.lists.clear();
  record_.raises.clear();
  return Status();
}

Status Run::FindStartingPoint() {
  bool found = false, valid = false;
  if (Status s = LoadProgress(env_.files, program_path_, record_, found, valid); !s.ok()) return s;
  ResumePoint point;
  if (Status s = DecideResume(log_.file(), record_, found, valid, point); !s.ok()) return s;
  if (!point.resume) {
    Note(point.why_not + "; the lines logged after " + StampText(state_.LastRun) + " are counted");
    record_ = ProgressRecord();
    // A stamp before 1980 skips nothing: counting starts at the first line.
    if (StampIsNewer(state_)) {
      if (Status s = MarkStart(0); !s.ok()) return s;
    }
    return SkipPhase();
  }
  if (Status s = ResolvePendingRaises(env_.files, state_.Settings, record_, done_); !s.ok()) {
    return s.At(FailPlace(kPlaceProgress, kSyncListDirectories));
  }
  if (Status s = KeepDoneLines(); !s.ok()) return s;
  // A last line read without its end and not grown since stays the tail.
  tail_ = record_.has_tail && !point.tail_grown && point.offset == record_.offset;
  tail_start_ = record_.tail_start;
  tail_name_ = record_.tail_name;
  tail_grown_ = point.tail_grown;
  grown_tail_name_ = point.tail_name;
  if (Status s = log_.SeekTo(point.offset); !s.ok()) return Failed(s, kSeekLog);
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
    ++state_.LineCount;
    ++summary_.passed_over;
    screen_.ShowProgress(state_);
    if (!HasStampShape(state_.CurrentLine)) continue;
    ++summary_.dated;
    ParseLogStamp(state_, stamp_memo_, state_.CurrentLine);
    newer = StampIsNewer(state_);
    if (newer) {
      --summary_.passed_over;
      // From here on lines are counted: a run stopped after this point goes
      // on from this line, not from the stamp again.
      if (Status s = MarkStart(line_start_); !s.ok()) return s;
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
    if (Status s = ReadLogLine(); !s.ok()) return s;
    ParseLogStamp(state_, stamp_memo_, state_.CurrentLine);
    ++state_.LineCount;
    screen_.ShowProgress(state_);
    if (Status s = Examine(state_.CurrentLine); !s.ok()) return s;
    if (batch_.Pending()) {
      if (Status s = CommitIfDue(); !s.ok()) return s;
    }
  }
}

Status Run::Checkpoint() {
  // A rename is durable only once its directory is: before the record
  // forgets a raise, the directory of its list is synced, once each.
  for (const ShortText& path : batch_.TakeReplacedDirectories()) {
    if (Status s = env_.files.SyncDirectoryOf(path); !s.ok()) {
      return s.At(FailPlace(kPlaceProgress, kSyncListDirectories));
    }
  }
  ReadableFile* log = log_.file();
  if (log == nullptr || !log->IsOnDisk()) {
    // A pipe keeps no place; a record of another log must not be gone on from.
    record_ = ProgressRecord();
    return StoreRecord();
  }
  if (Status s = MarkPosition(*log, log_.Offset(), record_); !s.ok()) return s;
  if (any_line_read_) {
    tail_ = log_.LastLineUnended();
    tail_start_ = line_start_;
    tail_name_ = raised_at_ == line_start_ ? raised_name_ : ShortText();
  }
  record_.has_tail = tail_;
  record_.tail_start = tail_start_;
  record_.tail_name = tail_name_;
  // Every raise it forgets is durable by now: the record need not be, and the
  // stamp's store, beside it, makes it so at the end of the run.
  return StoreRecord(false);
}

Status Run::StopForBreak() {
  // A safe point: what waits is written, and the record says where the run
  // stopped, so the next run goes on from exactly here.
  if (Status s = batch_.Finish(); !s.ok()) return s;
  if (Status s = Checkpoint(); !s.ok()) return s;
  return Status::Break();
}

Status Run::Execute() {
  env_.process.StartBreakWatch();
  screen_.device().StartOnHost(env_.process, env_.terminal, env_.clock);
  if (!env_.process.ProgramPath(program_path_)) program_path_ = ShortText();
  if (Status s = ReadSettings(state_, env_.files, program_path_); !s.ok()) return s;
  // One run at a time per board, from before the stamp is read until the
  // record and the stamp are stored.
  if (Status s = LockBoard(); !s.ok()) return s;
  if (Status s = LoadLastRun(state_, env_.files, program_path_); !s.ok()) return s;
  counted_after_ = state_.LastRun;
  state_.TargetCount = 0;
  state_.HitCount = 0;
  // Without LOGFILE the log comes from standard input: at a terminal the run
  // would otherwise sit waiting with no word of what it waits for, and the
  // screen would hide what is typed.
  if (state_.Settings.LogFilePath.Empty() && env_.process.StdinIsTerminal()) {
    env_.process.WriteStderr(
        "zandrel: LOGFILE is not set in ZANDREL.CFG, so the log is read from standard input: type or paste its "
        "lines, then end it with " +
        std::string(env_.process.EndOfInputKeys()) + " (Ctrl-C stops the run)\n");
    screen_.device().StayPlain();
  }
  screen_.BuildScreen();
  state_.LineCount = 0;
  log_.SetBeforeWait([this] {
    if (screen_.IsBuilt()) screen_.ShowBeforeWait();
  });
  if (Status s = log_.Open(env_.files, state_.Settings.LogFilePath); !s.ok()) return Failed(s, kOpenLog);
  SetLogStampStart(state_);
  screen_.ShowStartPoint(state_);
  Status scanned = FindStartingPoint();
  if (scanned.ok()) scanned = CountPhase();
  if (scanned.IsBreak()) return StopForBreak();
  if (!scanned.ok()) return scanned;
  if (Status s = batch_.Finish(); !s.ok()) return s.IsBreak() ? StopForBreak() : s;
  if (Status s = Checkpoint(); !s.ok()) return s;
  if (Status s = log_.Close(); !s.ok()) return Failed(s, kCloseLog);
  if (Status s = SaveLastRun(state_, env_.files, program_path_, env_.clock.Now()); !s.ok()) return s;
  screen_.CloseScreen();
  WriteClosingReport();
  SummarySetting setting;
  setting.send_marker = state_.Settings.SendMarker.View();
  setting.counter_template = state_.Settings.CounterTemplate.View();
  setting.has_area_list = !state_.Settings.AreaListPath.Empty();
  std::string last_run = StampText(counted_after_);
  setting.last_run = last_run;
  notes_.push_back(SummaryReport(summary_, setting));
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
  int exit_status = 0;
  if (status.IsBreak()) {
    // As the screen service acts on a break: "^C" at the cursor, in the output
    // window while it is up.
    console_.WriteLine("^C");
    screen_.TearDown();
    exit_status = kBreakStatus;
  } else if (!status.ok()) {
    batch_.Abandon();
    screen_.TearDown();
    char report[64];
    int n = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.", status.code() & 0xFFFF,
                          status.place() >> 16, status.place() & 0xFFFF);
    env_.process.WriteStdout(std::string_view(report, static_cast<size_t>(n)));
    env_.process.WriteStdout(env_.process.LineEnd());
    exit_status = status.code();
    // The report itself is kept as it always was, for the scripts that read
    // it; what a person needs to mend the failure follows on standard error.
    notes_.insert(notes_.begin(), ExplainFailure(status, env_.process));
  }
  for (const std::string& note : notes_) env_.process.WriteStderr(note);
  return exit_status;
}

}  // namespace

int RunZandrel(Env& env) {
  Run run(env);
  return run.Finish(run.Execute());
}
