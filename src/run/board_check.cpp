/*
 * Rehearses a counting run on a board without raising anything: it reads the settings, the run
 * stamp, the ends of the logs and the file lists, and prints what a run would make of them.
 * Settings come first, since the later checks work from the state they fill. The log checks gather
 * the names of sent files, and these are looked up once the area list has been read through.
 * Findings are printed either as facts or as problems, and the number of problems decides between
 * the two ordinary results.
 */
#include "run/board_check.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure_places.h"
#include "base/run_state.h"
#include "base/status.h"
#include "filelist/area_search.h"
#include "filelist/counter_field.h"
#include "filelist/list_index.h"
#include "log/download_entry.h"
#include "log/exclusion.h"
#include "log/log_format.h"
#include "log/log_stamp.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/host_facts.h"
#include "platform/text_reader.h"
#include "run/failure_report.h"
#include "settings/date_time.h"
#include "settings/last_run.h"
#include "settings/settings.h"
#include "textutil/path_ops.h"
#include "textutil/text_ops.h"

namespace {

// How much of the log's end is read: its last lines tell whether its dates
// read and its sends are marked as the settings say, and a log of any size
// is checked in the same time.
constexpr int kLogLines = 1000;
constexpr uint64_t kLogTailBytes = uint64_t{1} << 20;
// Sent names looked up in the lists, at most, and names shown of those found
// in none.
constexpr size_t kNamesLookedUp = 200;
constexpr size_t kNamesShown = 5;

// Extensions of every kind: patterns that leave out all of them leave out
// every file.
constexpr std::string_view kSampleExtensions[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT", "GZ", "7Z", "A", ""};

std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A text from a board's file, for a line of the check's own: its tabs shown.
std::string Quoted(std::string_view text) {
  std::string shown;
  for (char c : text) shown += c == '\t' ? std::string("<tab>") : std::string(1, c);
  return shown;
}

std::string StampText(const RunStamp& stamp) {
  ShortText text = TextFromDate(ShortText("mm/dd/yy"), stamp.date);
  text.Append(' ');
  text.Append(TextFromTime(ShortText("hh:mm"), stamp.time).View());
  return std::string(text.View());
}

// A list line's first word, when it could be a sent file's name: a dot, and
// only characters a name holds once upper-cased.
bool ListsAFile(std::string_view line) {
  // The test is of shape alone: FOO.ZIP passes, a line starting with a plain word does not, and an
  // empty line has no dot to find.
  ShortText word = NthWord(1, ShortText(line), kBlankOrTab);
  if (word.View().find('.') == std::string_view::npos) return false;
  for (char c : word.View()) {
    if (!kNameChars.Has(UpperChar(c))) return false;
  }
  return true;
}

// What one list holds, as a run would raise its lines.
struct ListFindings {
  // Counts every line; files counts those ListsAFile accepts, and the two below it are counted
  // among these. Each example is the first line of its kind.
  uint32_t lines = 0;
  uint32_t files = 0;
  uint32_t off_column = 0;
  uint32_t unraisable = 0;
  std::string off_column_example, unraisable_example;
};

// Made for one check: problems, output failure and sent names gather in its fields over the whole
// of Run and are not reset. It holds references to the environment and the drive map, so both must
// outlive it.
class BoardCheck {
 public:
  BoardCheck(Env& env, const DriveMap& drives) : env_(env), drives_(drives) {}

  int Run();

 private:
  bool CheckSettings();
  void CheckSettingValues(const std::vector<SettingsRemark>& remarks);
  void CheckProgramDirectory();
  void CheckStamp(const std::string& directory);
  void CheckLog();
  void CheckOneLog(const ShortText& path, LogFormat format, size_t index, size_t count);
  void ReadLogTail(TextReader& log);
  void ReadTransferTail(TextReader& log, LogFormat format);
  void CheckAreaList();
  bool CheckArea(uint32_t number, const ShortText& line);
  bool CheckAreaDirectory(uint32_t number, const ShortText& word, const std::string& area, const std::string& list,
                          const std::string& head);
  Status ReadList(const std::string& path, ListFindings& found);
  void LookUpSentNames();

  // A failed write is remembered and the check goes on; Run turns it into the result at the end.
  void Say(const std::string& text) {
    if (!env_.process.WriteStdoutLine(text)) output_failed_ = true;
  }
  void Fact(const std::string& text) { Say("  " + text); }
  void Problem(const std::string& text) {
    ++problems_;
    Say("  problem: " + text);
  }
  // A failed read as a run reports it, and the hint that goes with it.
  void Problem(const Status& status, uint32_t place) {
    bool first = true;
    // One failure may be explained in several lines. The first is counted as the problem and the
    // others follow as facts, so that problems_ rises by one per failure.
    for (std::string line : ExplainFailure(status.At(place), env_.process)) {
      // Drops the nine characters of the program's name from the front of a line, and leaves a
      // line without them as it is.
      if (line.rfind("zandrel: ", 0) == 0) line.erase(0, 9);
      if (first) {
        Problem(line);
      } else {
        Fact(line);
      }
      first = false;
    }
  }
  // A path as the settings give it, and where it leads on this host when
  // that says more.
  std::string Where(std::string_view path) const;
  std::string HostPath(std::string_view path) const;

  Env& env_;
  const DriveMap& drives_;
  RunState state_;
  std::string program_path_;
  int problems_ = 0;
  bool output_failed_ = false;
  // The names of the files the log's last lines send, in the order first
  // sent, with how often each was sent.
  std::vector<std::string> sent_names_;
  std::map<std::string, int> sends_;
  // Set once the area list has been read to its end and left false by an early return, which keeps
  // LookUpSentNames from searching by a list that could not be read.
  bool areas_read_ = false;
};

std::string BoardCheck::HostPath(std::string_view path) const {
  std::string host;
  // An unresolvable path gives an empty text. Where then shows the path alone, and
  // CheckAreaDirectory leaves out its test of the directory.
  if (ResolveDosPath(drives_, path, host) != 0) return "";
  if (IsRelativePath(host)) {
    std::string cwd = WorkingDirectory();
    if (!cwd.empty()) host = cwd + "\\" + host;
  }
  return ShownPath(host);
}

std::string BoardCheck::Where(std::string_view path) const {
  std::string shown = ShownPath(path);
  std::string host = HostPath(path);
  // Both texts have been through ShownPath, so equal ones mean the host's name for the path adds
  // nothing.
  if (host.empty() || host == shown) return shown;
  return shown + " (" + host + ")";
}

bool BoardCheck::CheckSettings() {
  std::string path = SettingsPath(program_path_);
  Say("settings: " + Where(path));
  std::vector<SettingsRemark> remarks;
  if (Status s = ReadSettings(state_, env_.files, program_path_, &remarks); !s.ok()) {
    Problem(s, s.place());
    return false;
  }
  // The remarks are printed before the values are judged, because the message for an unset LOGFILE
  // refers to a line above.
  for (const SettingsRemark& remark : remarks) Fact(DescribeSettingsRemark(remark));
  CheckSettingValues(remarks);
  return true;
}

void BoardCheck::CheckSettingValues(const std::vector<SettingsRemark>& remarks) {
  const SettingsRecord& settings = state_.Settings;
  if (settings.LogFilePath.Empty()) {
    // Meant, to read a piped log; or a line meant to set it went wrong.
    bool meant = true;
    // A remark on LOGFILE of either kind turns the fact into a problem; remarks on other keys, or
    // of another kind, do not. One such remark is enough, since meant cannot become true again.
    for (const SettingsRemark& remark : remarks) {
      bool about_log = remark.key == "LOGFILE" && (remark.kind == SettingsRemark::Kind::kUnknownKey ||
                                                   remark.kind == SettingsRemark::Kind::kJoinedValue);
      meant = meant && !about_log;
    }
    std::string text = "LOGFILE is not set: a run reads the log from standard input (zcat old.log.gz | zandrel)";
    if (meant) {
      Fact(text);
    } else {
      Problem(text + ", not the log a line above names");
    }
  }
  if (settings.AreaListPath.Empty()) Problem("FLSEARCH is not set: a run looks in no file list, so it counts nothing");
  if (!settings.UnknownFormat.Empty()) {
    Problem("a log's format is given as " + Quoted(settings.UnknownFormat.View()) +
            ", which is none of BBS, DSZLOG or XFERLOG: a run refuses to count (status 78)");
  }
  if (settings.SendMarker.Empty()) {
    Problem("SENDID is not set: a run takes no log line for a sent file, so it counts nothing");
  }
  std::string counter(settings.CounterTemplate.View());
  // Tries the template on a sample line that has no counter yet: FOO.ZIP and six blanks fill the
  // 13-column name field before the description. Success also yields the counter a line gets on
  // its first raise.
  BumpedLine bumped;
  if (counter.empty()) {
    Problem("COUNTER is not set: a run can raise no counter");
  } else if (!BumpCounter(settings.CounterTemplate, ShortText("FOO.ZIP      A file"), bumped)) {
    Problem("COUNTER " + Quoted(counter) +
            ": a line without a counter cannot be given one (what stands between its first and last character "
            "is no number, as 00 in [00])");
  } else {
    Fact("COUNTER " + counter + ": a line's first counter is " + std::string(bumped.counter.View()));
  }
  // With no NOCOUNT pattern this starts false and stays so. Otherwise one sample extension that is
  // not excluded is enough to clear it; the empty one in the table stands for names without an
  // extension.
  bool every_extension = settings.ExcludeCount > 0;
  for (std::string_view extension : kSampleExtensions) {
    every_extension = every_extension && IsExcluded(settings, ShortText(extension));
  }
  if (every_extension) Problem("NOCOUNT leaves out every file, so a run counts nothing");
}

void BoardCheck::CheckProgramDirectory() {
  std::string directory = ProgramDirectory(program_path_);
  std::string host = directory.empty() ? WorkingDirectory() : HostPath(directory);
  // Takes one separator off the end, but leaves a root that is nothing else, such as /, whole.
  if (host.size() > 1 && (host.back() == '/' || host.back() == '\\')) host.pop_back();
  Say("program directory: " + host + (directory.empty() ? " (the working directory)" : ""));
  HostFileFacts facts = LookAtHostFile(host);
  std::string user = ProcessUser();
  if (!facts.exists) {
    Problem("it cannot be found");
    return;
  }
  std::string owned = facts.owner.empty() ? "" : "; owned by " + facts.owner;
  if (facts.writable) {
    Fact("writable by " + user + ", who this check runs as" + owned);
  } else {
    Problem(user + ", who this check runs as, may not make files in it" + owned +
            ": a run cannot take the board's lock zandrel.lck or store its stamp (status 5)");
  }
  if (std::string root = SuperuserName(); !root.empty() && !facts.owner.empty()) {
    Fact("a run started as " + root + " runs as " + facts.owner + ", the directory's owner");
  }
  CheckStamp(directory);
}

void BoardCheck::CheckStamp(const std::string& directory) {
  std::string stamp = StampPath(program_path_);
  FileFacts facts;
  if (Status s = env_.files.LookAt(stamp, &facts); !s.ok() || !facts.exists) {
    Fact("zdlast.run: none yet; the first run makes it and counts the whole log");
  } else if (facts.read_only) {
    Problem("zdlast.run is read-only: a run cannot store its stamp (status 5)");
  } else {
    std::unique_ptr<ReadableFile> file;
    uint8_t record[6];
    size_t got = 0;
    Status read = env_.files.OpenForReading(stamp, &file);
    // A short file can be read without a failed status, so the number of bytes is compared as
    // well: a file of 4 bytes is reported as holding 4, not 6. The file is closed whether or not
    // the read worked, and the test of the pointer covers an open that gave no file.
    if (read.ok()) read = file->Read(reinterpret_cast<char*>(record), sizeof record, &got);
    if (file) file->Close().IgnoreError();  // only read
    if (!read.ok()) {
      Problem(read, kReadStamp);
    } else if (got < sizeof record) {
      Problem("zdlast.run holds " + Plural(got, "byte", "bytes") + ", not 6: a run fails reading it (status 100)");
    } else {
      state_.LastRun = DecodeRunStamp(record);
      Fact("zdlast.run: the last complete run ended " + StampText(state_.LastRun));
    }
  }
  // Just the presence of this record is looked at, not the position it holds.
  std::string record = PathIn(directory, "zdlast.pos");
  if (FileExists(env_.files, record)) {
    Fact("zdlast.pos: the next run goes on in the log from where the last one stopped");
  } else {
    Fact("zdlast.pos: none; the next run reads the log from its start, counting what is logged after the stamp");
  }
}

void BoardCheck::CheckLog() {
  const SettingsRecord& settings = state_.Settings;
  size_t count = 1 + static_cast<size_t>(settings.ExtraLogCount);
  CheckOneLog(settings.LogFilePath, settings.LogFileFormat, 0, count);
  for (int i = 0; i < settings.ExtraLogCount; ++i) {
    CheckOneLog(settings.ExtraLogs[i].path, settings.ExtraLogs[i].format, static_cast<size_t>(i) + 1, count);
  }
}

void BoardCheck::CheckOneLog(const ShortText& path, LogFormat format, size_t index, size_t count) {
  // For LOGFILE, CheckSettingValues has told of the empty path already.
  if (path.Empty()) return;
  // A board with one log in its own format is told of as it always was.
  std::string name = "log";
  if (count > 1) name += " " + std::to_string(index + 1) + " of " + std::to_string(count);
  if (format != LogFormat::kBoard) name += " (" + std::string(LogFormatName(format)) + ")";
  Say(name + ": " + Where(path.View()));
  // An absent log is a mere fact for the extra logs. LOGFILE, at index 0, skips this and meets its
  // absence in Open, where it becomes a problem. An entry that is there without being a plain file
  // goes on to the pipe test.
  if (index > 0 && !FileExists(env_.files, path)) {
    FileFacts there;
    if (!env_.files.LookAt(path, &there).ok() || !there.exists) {
      Fact("not there: a run passes it over, and counts it from where it stands once it is");
      return;
    }
  }
  FileFacts facts;
  Status looked = env_.files.LookAt(path, &facts);
  // A pipe would wait for its writer: a run reads it, the check does not.
  if (looked.ok() && facts.exists && !facts.is_directory && !FileExists(env_.files, path)) {
    Fact("not a plain file (a pipe?): not read here; a run reads it from its start");
    return;
  }
  TextReader log;
  log.EndAtCtrlZOnlyLast();
  if (Status s = log.Open(env_.files, path); !s.ok()) {
    Problem(s, kOpenLog);
    return;
  }
  if (format == LogFormat::kBoard) {
    ReadLogTail(log);
  } else {
    ReadTransferTail(log, format);
  }
  log.Close().IgnoreError();  // only read
}

void BoardCheck::ReadTransferTail(TextReader& log, LogFormat format) {
  FileIdentity identity;
  uint64_t size = 0;
  // When the size cannot be had it stays 0: nothing is skipped then, and the whole log is read
  // through with its last lines kept.
  if (log.file()->Identify(&identity).ok()) size = identity.size;
  std::deque<std::pair<ShortText, bool>> lines;  // each with whether it ran past 255 characters
  if (size > kLogTailBytes) {
    ShortText partial;
    // The seek can land anywhere in a line, so the text up to the next line end is read and
    // dropped. A log of 3145728 bytes is read from byte 2097152.
    if (Status s = log.SeekTo(size - kLogTailBytes); s.ok()) s = log.ReadLine(partial);
  }
  for (;;) {
    bool at_end = false;
    if (Status s = log.AtEnd(at_end); !s.ok()) return Problem(s, kLogAtEnd);
    if (at_end) break;
    ShortText line;
    bool more = false;
    if (Status s = log.ReadLineHead(line, more); !s.ok()) return Problem(s, kReadLog);
    // The rest of an overlong line must be passed over, or the next read would take it for a line
    // of its own. The flag is kept with the text and handed to ExamineLine, which cannot tell from
    // the text alone that it is not whole.
    if (more) {
      if (Status s = log.SkipRestOfLine(); !s.ok()) return Problem(s, kReadLog);
    }
    lines.emplace_back(line, more);
    if (lines.size() > static_cast<size_t>(kLogLines)) lines.pop_front();
  }
  Fact(Plural(size, "byte", "bytes") + "; of its last " + Plural(lines.size(), "line", "lines") + ":");
  if (lines.empty()) return;
  // sends is the sum of sent, excluded and nameless; transfers is sends with failed, not_sends and
  // cut added. A new verdict must keep both sums.
  uint64_t transfers = 0, sends = 0, sent = 0, excluded = 0, nameless = 0, failed = 0, not_sends = 0, cut = 0;
  uint64_t dated = 0;
  RunStamp last{BadDate, BadTime};
  LogLine examined;
  for (const auto& [line, more] : lines) {
    ExamineLine(format, state_.Settings, line, more, examined);
    switch (examined.verdict) {
      case TransferVerdict::kNotTransfer:
        // Goes on to the next line, past the count of transfers and the date below the switch.
        continue;
      case TransferVerdict::kCutShort:
        ++cut;
        break;
      case TransferVerdict::kNotSent:
        ++not_sends;
        break;
      case TransferVerdict::kFailed:
        ++failed;
        break;
      case TransferVerdict::kNoName:
        ++sends;
        ++nameless;
        break;
      case TransferVerdict::kExcluded:
        ++sends;
        ++excluded;
        break;
      case TransferVerdict::kSentFile: {
        ++sends;
        ++sent;
        std::string key(examined.name.View());
        // A new key starts at 0, so the name is appended on its first send alone. Both tail
        // readers use this map, which keeps a name found in two logs from being looked up twice.
        if (sends_[key]++ == 0) sent_names_.push_back(key);
        break;
      }
    }
    ++transfers;
    RunStamp stamp = TransferLineStamp(format, line.View());
    if (stamp.date != BadDate && stamp.time != BadTime) {
      ++dated;
      // The last dated line in the log's order, which need not be the latest date.
      last = stamp;
    }
  }
  std::string format_name(LogFormatName(format));
  if (transfers == 0) {
    return Problem("none reads as a " + format_name + " line: a run counts none of them (is " + format_name +
                   " the log's format?)");
  }
  // With 8 sent, 1 excluded, 1 nameless and 2 failed this comes to "12 read as transfers: 10
  // completed sends, 8 naming a file to count, 1 one NOCOUNT leaves out, 1 nothing with a '.'; 2
  // sends failed or broken off".
  std::string text = Plural(transfers, "reads as a transfer", "read as transfers") + ": " +
                     Plural(sends, "completed send", "completed sends") + ", " + std::to_string(sent) +
                     " naming a file to count";
  if (excluded > 0) text += ", " + std::to_string(excluded) + " one NOCOUNT leaves out";
  if (nameless > 0) text += ", " + std::to_string(nameless) + " nothing with a '.'";
  if (failed > 0) text += "; " + Plural(failed, "send failed or broken off", "sends failed or broken off");
  if (not_sends > 0)
    text += "; " + Plural(not_sends, "transfer", "transfers") + " not a send (a file received or deleted)";
  if (cut > 0) text += "; " + Plural(cut, "line", "lines") + " cut short at 255 characters, before what tells a send";
  Fact(text);
  if (IsDateless(format)) {
    Fact(
        "its lines carry no date: a run goes on from its place in the record; first read on a board that has "
        "counted before, what it holds then is passed over as counted");
  } else if (dated > 0) {
    Fact(std::to_string(dated) + " carry a date, the last " + StampText(last));
  }
}

// Works like ReadTransferTail, for the board's own format: the tail is read in the same way, but
// sends are told by the SENDID marker, and there is no verdict for failed or cut transfers.
void BoardCheck::ReadLogTail(TextReader& log) {
  FileIdentity identity;
  uint64_t size = 0;
  if (log.file()->Identify(&identity).ok()) size = identity.size;
  std::deque<ShortText> lines;
  if (size > kLogTailBytes) {
    ShortText partial;
    if (Status s = log.SeekTo(size - kLogTailBytes); s.ok()) s = log.ReadLine(partial);
  }
  for (;;) {
    bool at_end = false;
    ShortText line;
    if (Status s = log.AtEnd(at_end); !s.ok()) return Problem(s, kLogAtEnd);
    if (at_end) break;
    if (Status s = log.ReadLine(line); !s.ok()) return Problem(s, kReadLog);
    lines.push_back(line);
    if (lines.size() > static_cast<size_t>(kLogLines)) lines.pop_front();
  }
  Fact(Plural(size, "byte", "bytes") + "; of its last " + Plural(lines.size(), "line", "lines") + ":");
  if (lines.empty()) return;

  const SettingsRecord& settings = state_.Settings;
  std::string marker(settings.SendMarker.View());
  std::string upper_marker(UpperText(settings.SendMarker).View());
  uint64_t dated = 0, marked = 0, marked_otherwise = 0, sent = 0, excluded = 0, nameless = 0;
  RunStamp last{BadDate, BadTime};
  std::string other_case;
  for (const ShortText& line : lines) {
    // The shape is tested first because substr(9, 5) throws on a text shorter than 9 characters.
    // The date stands in characters 0 to 7 and the time in 9 to 13; a text of the right shape can
    // still fail to read as a date, and is then not counted.
    if (HasStampShape(line)) {
      DayNumber date = DateFromText(ShortText("mm/dd/yy"), ShortText(line.View().substr(0, 8)));
      DayTime time = TimeFromText(ShortText("hh:mm"), ShortText(line.View().substr(9, 5)));
      if (date != BadDate && time != BadTime) {
        ++dated;
        last = RunStamp{date, time};
      }
    }
    ShortText name;
    switch (ExamineLogLine(settings, line, name)) {
      case LogLineVerdict::kNoMarker: {
        // An empty text is found at position 0 of any line, so without this each line would count
        // as marked otherwise.
        if (marker.empty()) break;
        std::string upper(UpperText(line).View());
        size_t at = upper.find(upper_marker);
        if (at == std::string::npos) break;
        ++marked_otherwise;
        // The position found in the upper-cased line is used on the line itself, which holds while
        // upper-casing changes no length. With the marker Sent and a line holding SENT, other_case
        // becomes SENT.
        if (other_case.empty()) other_case = std::string(line.View().substr(at, marker.size()));
        break;
      }
      case LogLineVerdict::kNoName:
        ++marked;
        ++nameless;
        break;
      case LogLineVerdict::kExcluded:
        ++marked;
        ++excluded;
        break;
      case LogLineVerdict::kSentFile: {
        ++marked;
        ++sent;
        std::string key(name.View());
        if (sends_[key]++ == 0) sent_names_.push_back(key);
        break;
      }
    }
  }
  if (dated > 0) {
    Fact(std::to_string(dated) + " begin with a date (mm/dd/yy hh:mm), the last " + StampText(last));
  } else {
    Fact(
        "none begins with a date (mm/dd/yy hh:mm): where a run has no record of its place in the log, it cannot "
        "tell the lines logged after its last run");
  }
  if (marker.empty()) return;
  if (marked > 0) {
    std::string text = std::to_string(marked) + " hold the SENDID marker \"" + Quoted(marker) +
                       "\": " + std::to_string(sent) + " name a file to count";
    if (excluded > 0) text += ", " + Plural(excluded, "names one", "name ones") + " NOCOUNT leaves out";
    if (nameless > 0) text += ", " + Plural(nameless, "names", "name") + " nothing with a '.'";
    Fact(text);
  } else if (marked_otherwise > 0) {
    // A marker in other case is a problem because it points to a wrong setting; no marker at all
    // is a fact, as the lines read may simply record no sends.
    Problem("none holds the SENDID marker \"" + Quoted(marker) + "\" as written, but " +
            std::to_string(marked_otherwise) + " hold \"" + Quoted(other_case) +
            "\": SENDID is matched case and all, so a run counts none of them");
  } else {
    Fact("none holds the SENDID marker \"" + Quoted(marker) +
         "\" (matched as written, case and all): a run finds nothing to count in them");
  }
}

void BoardCheck::CheckAreaList() {
  const ShortText& path = state_.Settings.AreaListPath;
  if (path.Empty()) return;
  TextReader areas;
  Say("area list: " + Where(path.View()));
  if (Status s = areas.Open(env_.files, path); !s.ok()) {
    Problem(s, kOpenAreaList);
    return;
  }
  uint32_t number = 0, reached = 0, named_like_files = 0;
  for (;;) {
    bool at_end = false;
    if (Status s = areas.AtEnd(at_end); !s.ok()) return Problem(s, kAreaListAtEnd);
    if (at_end) break;
    ShortText line;
    if (Status s = areas.ReadLine(line); !s.ok()) return Problem(s, kReadAreaList);
    ++number;
    if (CheckArea(number, line)) ++reached;
    // Counts lines that would fit a file list: a file name first, and somewhere the first
    // character of the counter template, a [ for [00].
    if (ListsAFile(line.View()) &&
        line.View().find(state_.Settings.CounterTemplate.View().substr(0, 1)) != std::string_view::npos) {
      ++named_like_files;
    }
  }
  areas.Close().IgnoreError();  // only read
  areas_read_ = true;
  if (reached > 0) {
    Fact(Plural(reached, "area has", "areas have") + " a file list");
    return;
  }
  // A single area without files.bbs is told as a fact; it becomes a problem when no area is
  // reached.
  Problem(number == 0 ? "the area list names no area, so a run counts nothing"
                      : "no area of the area list has a files.bbs, so a run counts nothing");
  // Half the lines or more must look so: 3 of 6 is enough, 2 of 5 is not.
  if (named_like_files > 0 && named_like_files * 2 >= number) {
    Fact("its lines look like a file list's: FLSEARCH names the area list, one area's directory on each line");
  }
}

bool BoardCheck::CheckArea(uint32_t number, const ShortText& line) {
  // A tab is no separator here, so it stays in the word and becomes part of the directory's name.
  // The hint after CheckAreaDirectory tells of it.
  ShortText word = NthWord(1, line, kBlankOnly);
  std::string area(word.View());
  if (!area.empty() && area.back() != '\\' && area.back() != ':') area += '\\';
  std::string list = PathIn(area, "files.bbs");
  std::string head =
      "area " + std::to_string(number) + ", " +
      (word.Empty() ? std::string("an empty line (the working directory)") : Quoted(Where(word.View()))) + ": ";
  bool reached = CheckAreaDirectory(number, word, area, list, head);
  if (word.View().find('\t') != std::string_view::npos) {
    Fact("  a tab follows the directory, and only a blank ends it in the area list: separate it by a blank");
  }
  return reached;
}

// Whether the area's list is there and what it holds, as a run would raise
// its lines; false when a run passes the area over.
bool BoardCheck::CheckAreaDirectory(uint32_t number, const ShortText& word, const std::string& area,
                                    const std::string& list, const std::string& head) {
  if (!FileExists(env_.files, list)) {
    std::string directory = PathIn(area, ".");
    FileFacts facts;
    Status looked = env_.files.LookAt(directory, &facts);
    std::string why = "the directory does not exist";
    // Drive trouble is recognised by the words of the reason, so a change of those texts has to be
    // followed here.
    if (!looked.ok() && looked.reason().find("drive") != std::string_view::npos) {
      why = std::string(looked.reason());
      if (looked.reason().find("not mapped") != std::string_view::npos) {
        // Clearing bit 0x20 turns a small letter into its capital: d, 0x64, gives D, 0x44.
        why += " (set ZANDREL_DRIVE_" + std::string(1, static_cast<char>(word.At(1) & ~0x20)) + ")";
      }
    } else if (looked.ok() && facts.exists) {
      why = "it holds no files.bbs";
    }
    Fact(head + why + "; a run passes it over");
    return false;
  }
  ListFindings found;
  if (Status s = ReadList(list, found); !s.ok()) {
    Problem(s, kOpenSearchedList);
    return false;
  }
  Fact(head + Plural(found.files, "file", "files") + " listed in " + Plural(found.lines, "line", "lines"));
  if (found.off_column > 0) {
    Fact("  " + Plural(found.off_column, "line names its file", "lines name their file") +
         " past the 13-column name field, or with no blank or a tab after it, e.g. " + found.off_column_example +
         ": a raise puts the counter after the name");
  }
  if (found.unraisable > 0) {
    Fact("  " + Plural(found.unraisable, "counter is", "counters are") + " not a number under COUNTER " +
         std::string(state_.Settings.CounterTemplate.View()) + ", e.g. " + found.unraisable_example +
         ": a run leaves such a line as it is");
  }
  // A read-only list or a directory without write access is a problem, yet the area still counts
  // as reached, since its list can be read.
  FileFacts facts;
  if (env_.files.LookAt(list, &facts).ok() && facts.read_only) {
    Problem("area " + std::to_string(number) +
            "'s files.bbs is read-only: a run that raises a line in it ends with "
            "status 5");
  }
  std::string host = HostPath(area);
  if (!host.empty()) {
    HostFileFacts directory = LookAtHostFile(host);
    if (directory.exists && !directory.writable) {
      Problem("area " + std::to_string(number) + ": " + ProcessUser() +
              " may not make files.bak in its directory: a run that raises a line in its list ends with status 5" +
              (directory.owner.empty() ? "" : " (the directory is " + directory.owner + "'s)"));
    }
  }
  return true;
}

Status BoardCheck::ReadList(const std::string& path, ListFindings& found) {
  TextReader list;
  if (Status s = list.Open(env_.files, path); !s.ok()) return s;
  for (;;) {
    bool at_end = false;
    if (Status s = list.AtEnd(at_end); !s.ok()) return s;
    if (at_end) break;
    ShortText line;
    if (Status s = list.ReadLine(line); !s.ok()) return s;
    ++found.lines;
    if (!ListsAFile(line.View())) continue;
    ++found.files;
    std::string example = "line " + std::to_string(found.lines) + " \"" + Quoted(line.View()) + "\"";
    // The increment stands behind the test, so it happens for failing lines alone, and an example
    // is taken while the count is still 0.
    if (!InNameColumn(line.View()) && found.off_column++ == 0) found.off_column_example = example;
    BumpedLine bumped;
    if (!BumpCounter(state_.Settings.CounterTemplate, line, bumped) && found.unraisable++ == 0) {
      found.unraisable_example = example;
    }
  }
  return list.Close();
}

void BoardCheck::LookUpSentNames() {
  if (!areas_read_ || sent_names_.empty()) return;
  Say("sent files in the log's last lines, looked up as a run looks them up:");
  LookupMemory memory;
  size_t looked_up = 0, listed = 0;
  std::vector<std::string> unlisted;
  for (const std::string& name : sent_names_) {
    if (looked_up == kNamesLookedUp) break;
    ++looked_up;
    ListedLine found;
    if (Status s = FindDownload(state_.Settings, env_.files, ShortText(name), found, nullptr, &memory); !s.ok()) {
      return Problem(s, s.place());
    }
    // A number of 0 means that no list holds the name.
    if (found.number != 0) {
      ++listed;
    } else {
      unlisted.push_back(name);
    }
  }
  std::string text = std::to_string(listed) + " of " + Plural(looked_up, "name", "names") + " are in a file list";
  if (looked_up == 1) text = listed ? "the one name is in a file list" : "the one name is in no file list";
  if (!unlisted.empty()) {
    text += "; in none: ";
    // With 8 unlisted names the first five are shown, followed by "and 3 more".
    for (size_t i = 0; i < unlisted.size() && i < kNamesShown; ++i) text += (i ? ", " : "") + unlisted[i];
    if (unlisted.size() > kNamesShown) text += " and " + std::to_string(unlisted.size() - kNamesShown) + " more";
  }
  Fact(text);
}

int BoardCheck::Run() {
  if (!env_.process.ProgramPath(program_path_)) program_path_.clear();
  Say("zandrel --check: what a run would read, read; nothing is written");
  // Without settings there is no log path or area list to go by, so of the later checks just the
  // program directory's is made.
  if (CheckSettings()) {
    CheckProgramDirectory();
    CheckLog();
    CheckAreaList();
    LookUpSentNames();
  } else {
    CheckProgramDirectory();
  }
  if (problems_ == 0) {
    Say("a run can count");
  } else {
    Say("a run cannot count: " + Plural(problems_, "problem", "problems") + " above");
  }
  // Tested first, because a report that could not be written in full must not pass for a result.
  if (output_failed_) return kCheckOutputFailed;
  return problems_ == 0 ? kCheckCanCount : kCheckCannotCount;
}

}  // namespace

int CheckBoard(Env& env, const DriveMap& drives) {
  BoardCheck check(env, drives);
  return check.Run();
}
