#include "run/run_sequence.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/failure_places.h"
#include "base/run_state.h"
#include "base/status.h"
#include "filelist/area_directories.h"
#include "filelist/download_batch.h"
#include "log/download_entry.h"
#include "log/log_format.h"
#include "log/log_position.h"
#include "log/log_stamp.h"
#include "platform/env.h"
#include "platform/held_file_system.h"
#include "platform/host_facts.h"
#include "platform/overlay_file_system.h"
#include "platform/record_file.h"
#include "platform/text_reader.h"
#include "run/board_owner.h"
#include "run/console_output.h"
#include "run/environment_drives.h"
#include "run/failure_report.h"
#include "run/progress.h"
#include "run/progress_screen.h"
#include "run/summary_report.h"
#include "settings/date_time.h"
#include "settings/last_run.h"
#include "settings/progress_record.h"
#include "settings/settings.h"
#include "textutil/path_ops.h"
#include "textutil/text_ops.h"

namespace {

// How many lines pass between two looks at whether the batch is due.
constexpr int kDueEvery = 256;

// A stamp as the log writes its dates, for messages.
std::string StampText(const RunStamp& stamp) {
  ShortText text = TextFromDate(ShortText("mm/dd/yy"), stamp.date);
  text.Append(' ');
  text.Append(TextFromTime(ShortText("hh:mm"), stamp.time).View());
  return std::string(text.View());
}

// One run of the program over its board. What counting has to tell, it
// tells the run (CountEvents): raised lines go to the console, notes to
// standard error after the report.
class Run : public CountEvents {
 public:
  Run(Env& env, RunMode mode)
      : env_(env),
        files_(env.files),
        dry_run_(mode == RunMode::kDryRun),
        console_(screen_, env.process),
        progress_(files_, program_path_),
        batch_(state_, files_, *this, env.clock, progress_, &summary_) {}

  Status Execute();
  // Takes the screen down if the run ended early, writes the report the
  // status calls for, and the notes for standard error, and gives the exit
  // status.
  int Finish(const Status& status);

  void Echo(std::string_view line) override { console_.WriteLine(line); }
  // A note is given once, however often what it says happens.
  void Note(std::string_view text) override {
    std::string note = "zandrel: " + std::string(text);
    if (noted_.insert(note).second) notes_.push_back(note);
  }

 private:
  Status AtEndOfLog(bool& at_end) {
    // A read that would wait on a pipe must not keep the batch's lists
    // locked: the board's nodes may be what the log waits for.
    if (batch_.Pending() && reader_->WouldWait()) {
      if (Status s = batch_.Commit(); !s.ok()) return s;
      screen_.ShowProgress(state_);
    }
    Status s = reader_->AtEnd(at_end);
    // A break while a piped log was waiting looks like its end: act on it first.
    if (env_.process.BreakRequested()) return Status::Break();
    return s.ok() ? s : s.At(kLogAtEnd);
  }
  Status ReadLogLine() {
    line_start_ = reader_->Offset();
    if (format_ == LogFormat::kBoard) {
      if (Status s = reader_->ReadLine(state_.CurrentLine); !s.ok()) return s.At(kReadLog);
      return Status();
    }
    // A transfer log's line past 255 characters has lost what decides it.
    bool more = false;
    if (Status s = reader_->ReadLineHead(state_.CurrentLine, more); !s.ok()) return s.At(kReadLog);
    if (more) {
      if (Status s = reader_->SkipRestOfLine(); !s.ok()) return s.At(kReadLog);
    }
    line_cut_ = more;
    return Status();
  }
  // The count phase's look at a line: a sent file that counts is looked up.
  // Nearly every line of a log names no sent file and is done with here.
  // The line is then done with, its raise, if any, in the batch.
  Status Examine(const ShortText& line) {
    ++summary_.examined;
    ++tally_->examined;
    ShortText raised;
    if (format_ == LogFormat::kBoard) {
      LogLineVerdict verdict = ExamineLogLine(state_.Settings, line, name_);
      if (verdict == LogLineVerdict::kSentFile) {
        directory_ = several_ ? SentDirectory(state_.Settings, line) : std::string_view();
        if (Status s = ExamineSentFile(raised); !s.ok()) return s;
      } else if (verdict != LogLineVerdict::kNoMarker) {
        NotASend(verdict == LogLineVerdict::kExcluded ? TransferVerdict::kExcluded : TransferVerdict::kNoName);
      }
    } else {
      ExamineLine(format_, state_.Settings, line, line_cut_, line_);
      if (line_.verdict == TransferVerdict::kSentFile) {
        name_ = line_.name;
        directory_ = line_.directory;
        if (Status s = ExamineSentFile(raised); !s.ok()) return s;
      } else if (line_.verdict != TransferVerdict::kNotTransfer) {
        NotASend(line_.verdict);
      }
    }
    progress_.LineDone(line_start_, reader_->Offset(), reader_->LastLineUnended(), raised);
    return Status();
  }
  // A line that tells of a transfer, or a send, that is not to be looked up.
  void NotASend(TransferVerdict verdict) {
    switch (verdict) {
      case TransferVerdict::kNoName:
      case TransferVerdict::kExcluded:
        ++summary_.marked;
        ++tally_->sends;
        if (verdict == TransferVerdict::kExcluded) {
          ++summary_.excluded;
          ++tally_->excluded;
        } else {
          ++tally_->no_name;
        }
        return;
      case TransferVerdict::kFailed:
        ++tally_->failed;
        return;
      case TransferVerdict::kNotSent:
        ++tally_->not_sends;
        return;
      case TransferVerdict::kCutShort:
        ++tally_->cut_short;
        return;
      case TransferVerdict::kNotTransfer:
      case TransferVerdict::kSentFile:
        return;
    }
  }
  Status ExamineSentFile(ShortText& raised);
  // Looks up again the sends kept for areas that were away, before the log
  // is read: each is counted once its area is back.
  Status RetryDue();
  void NoteDropped(const std::vector<std::string>& dropped);
  Status CommitIfDue();
  // A run started by the superuser over a board that another user owns
  // becomes that user before it opens anything (see FindBoardOwner).
  Status RunAsBoardOwner();
  // Reads the settings, names on standard error each line that sets nothing,
  // and refuses settings that cannot count before anything is read or kept.
  Status ReadBoardSettings();
  Status LockBoard();
  // The settings' logs, LOGFILE's first; each counted in turn.
  void ListLogs();
  Status CountLog(size_t index);
  Status FindStartingPoint();
  // A log whose lines carry no date, and which no place of the record's
  // holds: see the definition.
  Status StartDateless(const ResumePoint& point);
  // What a note about the current log begins with, when the board has more
  // than one: its path and format.
  std::string LogName() const;
  // The file a rotation made of the log is read to its end: the log itself
  // is counted from its start.
  void FinishRotated();
  Status SkipPhase();
  Status CountPhase();
  // Ends the run early: what waits in the batch is written first, so that
  // every line echoed stands in its list, and the place is recorded.
  Status StopForBreak();
  Status StopForFailure(const Status& failure);
  void WriteClosingReport();
  void NoteUnsettled();
  // The stamp decides, and says the last run ended more than a day after
  // this host's clock: every line before it passes for counted.
  void NoteStampFromTheFuture();

  Env& env_;
  // The program's directory held open, all files else as env_.files has them.
  HeldFileSystem files_;
  bool dry_run_;
  RunState state_;
  StampMemo stamp_memo_;
  ProgressScreen screen_;
  ConsoleOutput console_;
  std::string program_path_;
  Progress progress_;
  RunSummary summary_;
  RunStamp counted_after_{0, 0};  // the stamp the run started from; LastRun takes the new one
  DownloadBatch batch_;
  // The logs the settings name, LOGFILE's first, each counted from its own
  // place in turn.
  struct BoardLog {
    ShortText path;
    bool cut = false;
    LogFormat format = LogFormat::kBoard;
  };
  std::vector<BoardLog> logs_;
  size_t current_log_ = 0;
  // More than one log, or one in another format than the board's own: each
  // log is reported on its own, and a line's directory finds its own area.
  bool several_ = false;
  LogFormat format_ = LogFormat::kBoard;  // the current log's
  LogTally* tally_ = nullptr;             // the current log's
  LogLine line_;                          // a transfer log's line, as examined
  bool line_cut_ = false;                 // it ran past the 255 characters read
  std::string_view directory_;            // the sent file's directory, as the line names it
  DriveMap drives_;
  AreaDirectories areas_{drives_};
  // Each log opened, kept open until the run's record is stored last: a
  // record names the place in each.
  std::vector<std::unique_ptr<TextReader>> opened_;
  TextReader* log_ = nullptr;  // the current log
  // When the log was rotated since the last run, the file that was the log,
  // read first from where the last run stopped.
  std::unique_ptr<ReadableFile> rotated_file_;
  std::string rotated_path_;
  TextReader rotated_;
  TextReader* reader_ = nullptr;  // the one being read
  std::unique_ptr<FileLock> board_lock_;
  ShortText name_;  // the sent file's name, when a line holds one
  uint64_t line_start_ = 0;
  int due_countdown_ = kDueEvery;
  std::vector<std::string> notes_;
  std::set<std::string> noted_;
};

Status Run::ExamineSentFile(ShortText& raised) {
  ++summary_.marked;
  ++summary_.sent;
  ++tally_->sends;
  // Counted when the last run read this line before it was finished.
  if (progress_.RaisedBefore(line_start_, name_)) {
    raised = name_;
    ++tally_->counted;
    return Status();
  }
  bool counted = false;
  ListedLine away;
  const AreaEntry* own_area = several_ ? areas_.Find(directory_) : nullptr;
  if (Status s = batch_.RecordDownload(name_, counted, &away, own_area); !s.ok()) return s;
  if (away.away != AwayArea::kNone) {
    // Kept, with the place, in the record's next store: a run stopped
    // before it neither keeps it nor goes on past its line. For a growing
    // last line it counts as raised: the line grown is not kept again.
    std::vector<std::string> dropped;
    progress_.Keep(name_, line_start_, TodayDate(env_.clock.Now()), dropped,
                   several_ ? directory_ : std::string_view());
    NoteDropped(dropped);
    RunSummary::Add(summary_.kept_for_away, std::string(name_.View()), summary_.kept_for_away_more);
    ++tally_->kept;
    raised = name_;
    return Status();
  }
  if (counted) {
    raised = name_;
    ++tally_->counted;
  } else if (away.number == 0) {
    ++tally_->unlisted;
  } else {
    ++tally_->unraisable;
  }
  return Status();
}

Status Run::RetryDue() {
  std::vector<std::string> dropped;
  progress_.Expire(TodayDate(env_.clock.Now()), dropped);
  NoteDropped(dropped);
  for (size_t i = 0; i < progress_.DueCount(); ++i) {
    if (!progress_.DueWaiting(i)) continue;
    if (env_.process.BreakRequested()) return Status::Break();
    bool counted = false;
    ListedLine away;
    const DueSend& due = progress_.DueAt(i);
    const AreaEntry* own_area = due.directory.empty() ? nullptr : areas_.Find(due.directory);
    if (Status s = batch_.RecordDownload(due.name, counted, &away, own_area); !s.ok()) return s;
    if (away.away != AwayArea::kNone) {
      ++summary_.due_still;
      continue;
    }
    // Counted once: its raise waits in the batch, and leaves the kept sends
    // in the store that journals it; or it is not to be counted (no list
    // names it now), and leaves them at the next store.
    if (counted) {
      progress_.Staged(i);
      ++summary_.due_counted;
    } else {
      progress_.Resolved(i);
    }
    if (batch_.Due()) {
      if (Status s = batch_.Commit(); !s.ok()) return s;
    }
  }
  return Status();
}

void Run::NoteDropped(const std::vector<std::string>& dropped) {
  for (const std::string& name : dropped) RunSummary::Add(summary_.due_dropped, name, summary_.due_dropped_more);
}

Status Run::CommitIfDue() {
  // The batch's lists stay locked until it is written: while lines pass
  // with no send in them, the board's nodes must get them back all the same.
  if (--due_countdown_ > 0) return Status();
  due_countdown_ = kDueEvery;
  if (!batch_.Due()) return Status();
  if (Status s = batch_.Commit(); !s.ok()) return s;
  screen_.ShowProgress(state_);
  return Status();
}

Status Run::RunAsBoardOwner() {
  bool privileged = env_.process.Privileged();
  // Until the run knows whose powers to keep, it follows no link the
  // board's users could have planted to lead it astray.
  if (privileged) files_.GuardLinks(true);
  // The directory whose owner decides is the one the run then works in,
  // whatever is put in its path's place later. One that is not there is left
  // to the settings' reading, which says how to set it.
  if (Status s = files_.Hold(ProgramDirectory(program_path_));
      !s.ok() && s.code() != kFileNotFound && s.code() != kPathNotFound) {
    return s.At(kRunAsOwner);
  }
  if (!privileged) return Status();
  BoardOwner owner;
  if (Status s = FindBoardOwner(files_, program_path_, owner); !s.ok()) {
    return s.At(kRunAsOwner);
  }
  // The board is the superuser's own: its areas may still be directories
  // other users write, whose links the run must not follow.
  if (!owner.other) return Status();
  std::string name;
  if (Status s = env_.process.BecomeUser(owner.user, owner.group, &name); !s.ok()) {
    return s.At(kRunAsOwner);
  }
  // The board's user's own run follows every link the user may.
  files_.GuardLinks(false);
  env_.process.WriteStderrLine("zandrel: started with the superuser's powers over a board that " + name + " owns (" +
                               ShownPath(owner.owned) + "): running as " + name + ", as " + name + "'s own run would");
  return Status();
}

Status Run::ReadBoardSettings() {
  std::vector<SettingsRemark> remarks;
  if (Status s = ReadSettings(state_, files_, program_path_, &remarks); !s.ok()) return s;
  for (const SettingsRemark& remark : remarks) {
    // A line that sets nothing was meant to set something.
    if (remark.kind == SettingsRemark::Kind::kUnknownKey || remark.kind == SettingsRemark::Kind::kJoinedValue ||
        remark.kind == SettingsRemark::Kind::kMisplacedComment) {
      Note("ZANDREL.CFG " + DescribeSettingsRemark(remark));
    }
  }
  // A run that could count nothing would still read the log to its end and
  // keep its place there: the sends in it would be gone for good once the
  // settings are mended. Stopped here, it leaves them for that run.
  std::string why;
  const SettingsRecord& settings = state_.Settings;
  if (settings.SendMarker.Empty()) why = "SENDID is not set, so no log line would be taken for a sent file";
  if (settings.AreaListPath.Empty()) {
    why += std::string(why.empty() ? "" : "; ") + "FLSEARCH is not set, so no file list would be searched";
  }
  if (!settings.UnknownFormat.Empty()) {
    why += std::string(why.empty() ? "" : "; ") + "a log's format is given as " +
           std::string(settings.UnknownFormat.View()) +
           ", which is none of BBS, DSZLOG or XFERLOG, so its lines would not be read as they are written";
  }
  if (why.empty()) return Status();
  return Status::ConfigError("the settings in " + ShownPath(SettingsPath(program_path_)) + " cannot count: " + why +
                             ". Nothing was read or kept: the log, the stamp and the record are as they were, and "
                             "the run after the settings are mended counts what this one would have "
                             "(zandrel --check names what is wrong)");
}

Status Run::LockBoard() {
  std::string path = PathIn(ProgramDirectory(program_path_), "zandrel.lck");
  auto say_waiting = [&] {
    env_.process.WriteStderrLine("zandrel: another run is counting on this board; waiting for it to end (" +
                                 ShownPath(path) + ")");
  };
  if (Status s = files_.LockBoard(path, say_waiting, &board_lock_); !s.ok()) {
    return s.IsBreak() ? s : s.At(kLockBoard);
  }
  progress_.HeldUnder(board_lock_.get());
  // Under the lock, a scratch copy of the stamp or the record can only be a
  // dead run's.
  for (const std::string& file : {StampPath(program_path_), ProgressPath(program_path_)}) {
    if (Status s = ClearDeadRunsScratch(files_, file); !s.ok()) return s.At(kLockBoard);
  }
  return Status();
}

void Run::ListLogs() {
  const SettingsRecord& settings = state_.Settings;
  logs_.push_back(BoardLog{settings.LogFilePath, settings.LogFilePathCut, settings.LogFileFormat});
  std::vector<std::string> names{""};
  for (int i = 0; i < settings.ExtraLogCount; ++i) {
    const ExtraLog& extra = settings.ExtraLogs[i];
    logs_.push_back(BoardLog{extra.path, extra.path_cut, extra.format});
    names.emplace_back(extra.path.View());
  }
  several_ = logs_.size() > 1 || logs_[0].format != LogFormat::kBoard;
  progress_.SetLogs(names);
  for (const BoardLog& log : logs_) {
    LogTally tally;
    tally.path = log.path.View();
    tally.format = LogFormatName(log.format);
    tally.board_format = log.format == LogFormat::kBoard;
    summary_.logs.push_back(tally);
  }
  tally_ = &summary_.logs[0];
  if (several_) {
    drives_ = DrivesFromEnvironment(env_.process);
    areas_.Load(settings, files_);
  }
}

std::string Run::LogName() const {
  if (!several_) return "";
  const BoardLog& log = logs_[current_log_];
  std::string name = ShownPath(log.path.Empty() ? std::string_view("standard input") : log.path.View());
  if (log.format != LogFormat::kBoard) name += " (" + std::string(LogFormatName(log.format)) + ")";
  return name;
}

Status Run::CountLog(size_t index) {
  current_log_ = index;
  const BoardLog& board_log = logs_[index];
  progress_.Begin(index);
  tally_ = &summary_.logs[index];
  format_ = board_log.format;
  if (board_log.cut) {
    return Status::IoError(kPathNotFound, "open", board_log.path.View(), "",
                           "the path runs past the 255 characters a line of ZANDREL.CFG holds, and was cut")
        .At(kOpenLog);
  }
  auto reader = std::make_unique<TextReader>();
  reader->SetBeforeWait([this] {
    if (screen_.IsBuilt()) screen_.ShowBeforeWait();
  });
  // A caller's typed text may put a Ctrl-Z in the log: the sends after it
  // must still be read.
  reader->EndAtCtrlZOnlyLast();
  if (Status s = reader->Open(files_, board_log.path); !s.ok()) {
    // A node that has not logged a transfer yet has no log: the board's
    // other logs are counted all the same, and its place kept.
    if (index > 0 && (s.code() == kFileNotFound || s.code() == kPathNotFound)) {
      Note(LogName() + " is not there (" + std::string(s.reason()) +
           "): passed over, its place in the record kept for the run that finds it");
      return Status();
    }
    return s.At(kOpenLog);
  }
  opened_.push_back(std::move(reader));
  log_ = opened_.back().get();
  reader_ = log_;
  stamp_memo_ = StampMemo();
  SetLogStampStart(state_);
  if (index == 0) screen_.ShowStartPoint(state_);
  if (Status s = FindStartingPoint(); !s.ok()) return s;
  return CountPhase();
}

Status Run::StartDateless(const ResumePoint& point) {
  RunState start;
  SetLogStampStart(start);
  bool never_counted = state_.LastRun.date == start.LogStamp.date && state_.LastRun.time == start.LogStamp.time;
  bool on_disk = log_->file() != nullptr && log_->file()->IsOnDisk();
  // Read before, its place lost since (cut, written anew, rotated and
  // compressed): what it holds now was logged after; a pipe gives only what
  // is new; a board that never completed a run counts every log whole.
  if (!on_disk || progress_.HadPlace() || never_counted) {
    Note(LogName() + ": " + point.why_not + "; its lines carry no date, so it is counted from its start");
    progress_.StartAt(0);
    return Status();
  }
  // Added to a board that has counted before: what it holds cannot be told
  // from what the board's other logs counted already, or from sends before
  // the board counted at all, and counting it would count years of sends at
  // once. It is passed over; from here on, no send of it is lost. The place
  // is kept once the whole log is passed over: a run stopped before keeps
  // none, and the next passes over it again.
  uint64_t lines = 0;
  bool examined = false;
  for (;;) {
    bool at_end = false;
    if (Status s = AtEndOfLog(at_end); !s.ok()) return s;
    if (at_end) break;
    if (Status s = ReadLogLine(); !s.ok()) return s;
    ++state_.LineCount;
    if (reader_->LastLineUnended()) {
      // Still being written: a send the driver is logging now.
      progress_.StartAt(line_start_);
      if (Status s = Examine(state_.CurrentLine); !s.ok()) return s;
      examined = true;
      break;
    }
    ++lines;
    ++summary_.passed_over;
    ++tally_->passed_over;
    screen_.ShowProgress(state_);
  }
  if (!examined) progress_.StartAt(reader_->Offset());
  if (lines == 0) return Status();
  Note(LogName() +
       " has no place in the record: its lines carry no date to tell the sends logged since the last run, so the " +
       (lines == 1 ? std::string("line it holds is") : std::to_string(lines) + " lines it holds are") +
       " passed over as counted before, and the sends it logs from now on are counted");
  return Status();
}

Status Run::FindStartingPoint() {
  ResumePoint point;
  if (Status s = progress_.Resume(files_, logs_[current_log_].path, log_->file(), point); !s.ok()) return s;
  if (!point.resume && IsDateless(format_)) return StartDateless(point);
  if (!point.resume) {
    Note((several_ ? LogName() + ": " : std::string()) + point.why_not + "; the lines logged after " +
         StampText(state_.LastRun) + " are counted");
    NoteStampFromTheFuture();
    // A stamp before 1980 skips nothing: counting starts at the first line.
    if (StampIsNewer(state_)) progress_.StartAt(0);
    return SkipPhase();
  }
  if (point.rotated) {
    rotated_file_ = std::move(point.rotated);
    rotated_path_ = point.rotated_path;
    rotated_.EndAtCtrlZOnlyLast();
    if (Status s = rotated_.OpenOn(*rotated_file_); !s.ok()) return s.At(kSeekLog);
    if (Status s = rotated_.SeekTo(point.offset); !s.ok()) return s.At(kSeekLog);
    reader_ = &rotated_;
    return Status();
  }
  if (Status s = log_->SeekTo(point.offset); !s.ok()) return s.At(kSeekLog);
  return Status();
}

void Run::FinishRotated() {
  Note("the log was rotated since the last run: " + ShownPath(rotated_path_) +
       " was finished from where the last run stopped, then " + ShownPath(logs_[current_log_].path.View()) +
       " was counted from its start");
  // Read to its end and only read: a failed close loses nothing.
  rotated_.Close().IgnoreError();
  rotated_file_->Close().IgnoreError();
  reader_ = log_;
  progress_.SwitchTo(log_->file());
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
    ++tally_->passed_over;
    screen_.ShowProgress(state_);
    if (format_ == LogFormat::kBoard) {
      if (!HasStampShape(state_.CurrentLine)) continue;
      ++summary_.dated;
      ParseLogStamp(state_, stamp_memo_, state_.CurrentLine);
    } else {
      RunStamp stamp = TransferLineStamp(format_, state_.CurrentLine.View());
      if (stamp.date == BadDate) continue;
      ++summary_.dated;
      state_.LogStamp = stamp;
    }
    newer = StampIsNewer(state_);
    if (newer) {
      --summary_.passed_over;
      --tally_->passed_over;
      // From here on lines are counted: a run stopped after this point goes
      // on from this line, not from the stamp again.
      progress_.StartAt(line_start_);
      if (Status s = Examine(state_.CurrentLine); !s.ok()) return s;
    }
  }
  return Status();
}

Status Run::CountPhase() {
  for (;;) {
    bool at_end = false;
    if (Status s = AtEndOfLog(at_end); !s.ok()) return s;
    if (at_end && reader_ == &rotated_) {
      FinishRotated();
      continue;
    }
    if (at_end) return Status();
    if (Status s = ReadLogLine(); !s.ok()) return s;
    if (format_ == LogFormat::kBoard) ParseLogStamp(state_, stamp_memo_, state_.CurrentLine);
    ++state_.LineCount;
    screen_.ShowProgress(state_);
    if (Status s = Examine(state_.CurrentLine); !s.ok()) return s;
    if (batch_.Pending()) {
      if (Status s = CommitIfDue(); !s.ok()) return s;
    }
  }
}

Status Run::StopForBreak() {
  // A safe point: what waits is written, and the record says where the run
  // stopped, so the next run goes on from exactly here.
  if (Status s = batch_.Finish(); !s.ok()) return s;
  if (Status s = progress_.Store(false); !s.ok()) return s;
  return Status::Break();
}

Status Run::StopForFailure(const Status& failure) {
  // The lines found before the failure were echoed: they are written, unless
  // writing them is what failed, in which case the journal has them for the
  // next run.
  if (batch_.Pending()) {
    // A failure in writing them is not reported over the first one: what
    // was not written is in the journal, for the next run to finish.
    batch_.Finish().IgnoreError();
  }
  return failure;
}

Status Run::Execute() {
  env_.process.StartBreakWatch();
  screen_.device().StartOnHost(env_.process, env_.terminal, env_.clock);
  if (!env_.process.ProgramPath(program_path_)) program_path_.clear();
  if (Status s = RunAsBoardOwner(); !s.ok()) return s;
  if (Status s = ReadBoardSettings(); !s.ok()) return s;
  // One run at a time per board, from before the stamp is read until the
  // record and the stamp are stored.
  if (Status s = LockBoard(); !s.ok()) return s;
  if (Status s = LoadLastRun(state_, files_, program_path_); !s.ok()) return s;
  counted_after_ = state_.LastRun;
  state_.TargetCount = 0;
  state_.HitCount = 0;
  // Raises the last run was writing when it stopped are finished before
  // anything else is counted.
  if (Status s = progress_.Load(); !s.ok()) return s;
  ListLogs();
  if (dry_run_) NoteUnsettled();
  if (Status s = progress_.Settle(state_.Settings.CounterTemplate, *this); !s.ok()) return s;
  // Without LOGFILE the log comes from standard input: at a terminal the run
  // would otherwise sit waiting with no word of what it waits for, and the
  // screen would hide what is typed.
  if (state_.Settings.LogFilePath.Empty() && env_.process.StdinIsTerminal()) {
    env_.process.WriteStderrLine(
        "zandrel: LOGFILE is not set in ZANDREL.CFG, so the log is read from standard input: type or paste its "
        "lines, then end it with " +
        std::string(env_.process.EndOfInputKeys()) + " (Ctrl-C stops the run)");
    screen_.device().StayPlain();
  }
  screen_.BuildScreen();
  state_.LineCount = 0;
  // What waited for an area that was away is written before the log is
  // opened: a log that cannot be opened leaves it counted all the same.
  Status retried = RetryDue();
  if (retried.ok() && batch_.Pending()) retried = batch_.Commit();
  if (retried.IsBreak()) return StopForBreak();
  if (!retried.ok()) return StopForFailure(retried);
  // Log by log, in the order the settings name them.
  Status scanned;
  for (size_t i = 0; scanned.ok() && i < logs_.size(); ++i) scanned = CountLog(i);
  if (scanned.IsBreak()) return StopForBreak();
  if (!scanned.ok()) return StopForFailure(scanned);
  if (Status s = batch_.Finish(); !s.ok()) return s.IsBreak() ? StopForBreak() : s;
  if (Status s = progress_.Store(false); !s.ok()) return s;
  for (const std::unique_ptr<TextReader>& opened : opened_) {
    if (Status s = opened->Close(); !s.ok()) return s.At(kCloseLog);
  }
  if (board_lock_) {
    if (Status s = board_lock_->StillHeld(); !s.ok()) return s.At(kBoardLockLost);
  }
  if (Status s = SaveLastRun(state_, files_, program_path_, env_.clock.Now()); !s.ok()) return s;
  screen_.CloseScreen();
  WriteClosingReport();
  SummarySetting setting;
  setting.send_marker = state_.Settings.SendMarker.View();
  setting.counter_template = state_.Settings.CounterTemplate.View();
  setting.has_area_list = !state_.Settings.AreaListPath.Empty();
  setting.per_log = several_;
  std::string last_run = StampText(counted_after_);
  setting.last_run = last_run;
  for (std::string& line : SummaryReport(summary_, setting)) notes_.push_back(std::move(line));
  return Status();
}

void Run::WriteClosingReport() {
  console_.WriteLine("");
  console_.WriteLine(" Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers");
  console_.WriteLine("");
  // Scripts read the count from the last line: a dry run's must not pass
  // for one.
  ShortText last(dry_run_ ? " Dry run: " : " ");
  last.Append(IntToText(state_.HitCount).View());
  last.Append(dry_run_ ? " Files would be Updated, nothing was written" : " Files Updated ....");
  console_.WriteLine(last.View());
}

void Run::NoteStampFromTheFuture() {
  constexpr int64_t kDay = 86400;
  ClockReading now = env_.clock.Now();
  auto seconds = [](DayNumber date, DayTime time) { return int64_t{date} * kDay + (time < 0 ? 0 : time); };
  const RunStamp& stamp = state_.LastRun;
  if (seconds(stamp.date, stamp.time) - seconds(TodayDate(now), NowTime(now)) <= kDay) return;
  RunStamp host{TodayDate(now), NowTime(now)};
  std::string said = stamp.date == BadDate ? "a date that cannot be read" : StampText(stamp);
  Note("the last-run stamp zdlast.run says " + said + ", more than a day after this host's clock (" + StampText(host) +
       "): the lines logged before that moment are passed over as counted already, as the stamp " +
       "says; a stamp from the future was stored by a clock that was wrong then, or the host's clock is wrong now");
}

void Run::NoteUnsettled() {
  const std::vector<ListWrite>& writes = progress_.Unsettled();
  if (writes.empty()) return;
  std::set<std::string> lists;
  for (const ListWrite& write : writes) lists.insert(write.path);
  Note("dry run: the last run stopped while writing " + std::to_string(writes.size()) +
       (writes.size() == 1 ? " raised line" : " raised lines") + " into " + std::to_string(lists.size()) +
       (lists.size() == 1 ? " list" : " lists") +
       "; a run finishes writing them before it counts, and the values shown build on them");
}

int Run::Finish(const Status& status) {
  int exit_status = 0;
  if (status.IsBreak()) {
    // As the screen service acts on a break: "^C" at the cursor, in the output
    // window while it is up.
    console_.WriteLine("^C");
    screen_.TearDown();
    exit_status = kBreakStatus;
  } else if (status.IsConfigError()) {
    screen_.TearDown();
    exit_status = kConfigStatus;
    notes_.push_back("zandrel: " + std::string(status.reason()));
  } else if (!status.ok()) {
    batch_.Abandon();
    screen_.TearDown();
    char report[64];
    int n = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.", status.code() & 0xFFFF,
                          status.place() >> 16, status.place() & 0xFFFF);
    env_.process.WriteStdoutLine(std::string_view(report, static_cast<size_t>(n)));
    exit_status = status.code();
    // The report itself is kept as it always was, for the scripts that read
    // it; what a person needs to mend the failure follows on standard error.
    std::vector<std::string> explained = ExplainFailure(status, env_.process);
    notes_.insert(notes_.begin(), explained.begin(), explained.end());
  }
  if (dry_run_) {
    notes_.push_back(
        "zandrel: dry run: nothing was written (no list, no zdlast.run, no zdlast.pos); the raised lines shown are "
        "what a run would write now");
  }
  // Each note a line of its own: what the board's files gave in it is shown
  // by the line's writer, never sent as itself.
  for (const std::string& note : notes_) env_.process.WriteStderrLine(note);
  return exit_status;
}

}  // namespace

int RunZandrel(Env& env, RunMode mode) {
  if (mode == RunMode::kCount) {
    Run run(env, mode);
    return run.Finish(run.Execute());
  }
  OverlayFileSystem in_memory(env.files);
  Env dry{in_memory, env.clock, env.process, env.terminal};
  Run run(dry, mode);
  return run.Finish(run.Execute());
}
