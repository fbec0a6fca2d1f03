// libFuzzer target: one log line of any bytes through the count phase's path,
// with a marker and exclusion patterns taken from the input and one area (a
// scratch folder) whose list holds lines of every kind. Checked:
// - the stamp taken from the line equals the general conversion of its date
//   and time columns, whatever the shortcuts for plain stamps do, and does not
//   depend on what stands after column 14;
// - the name handed on is the word after the marker (a blank or a tab ends
//   it) without any path before it, in upper case, with only the characters
//   a listed name may hold; it is looked up exactly when it has a dot and its
//   extension is not excluded;
// - the list changes only in the first line listing that name, and only when
//   that line's counter can be raised; every other byte stays.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "filelist/download_batch.h"
#include "log/download_entry.h"
#include "log/log_stamp.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "settings/date_time.h"
#include "support/captured_events.h"
#include "support/fuzz_scratch.h"
#include "support/recording_journal.h"
#include "textutil/text_ops.h"

namespace {

// Kept from input to input, as a run keeps them from line to line: a stamp
// remembered from one line must never leak into the next.
RunState run;
StampMemo memo;
std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());

class StillClock : public Clock {
 public:
  ClockReading Now() override { return ClockReading{2026, 12, 16, 10, 30, 0}; }
  uint64_t MonotonicMillis() override { return millis; }
  void SleepMillis(int n) override { millis += static_cast<uint64_t>(n); }
  uint64_t millis = 0;
};

struct ListLine {
  std::string text;
  std::string raised;  // empty when the counter cannot be raised
};

const std::vector<ListLine>& ListLines() {
  static const std::vector<ListLine> lines = {
      {"FOO.ZIP      [07] A nice file", "FOO.ZIP      [08] A nice file"},
      {"foo.zip      [03] Never reached: FOO.ZIP comes first", ""},
      {"BAR.ARJ      No counter yet", "BAR.ARJ      [01] No counter yet"},
      {".            [01] A lone dot", ".            [02] A lone dot"},
      {"A.B          [Shareware] not a number", ""},
      {"LONG.TXT     [99] " + std::string(300, 'd'), "LONG.TXT     [100] " + std::string(300, 'd')},
      {"MAX.ZIP      [2147483647] at the top", ""},
      {"   INDENT.ZIP  [05] blanks first", "   INDENT.ZIP [06] blanks first"},
      {"MY_GAME.ZIP\t[02] a tab after the name", "MY_GAME.ZIP  [03] a tab after the name"},
      {"LONGFILENAME2024.ZIP [05] past the name column", "LONGFILENAME2024.ZIP [06] past the name column"},
      {"\x8E\x99.ZIP       [01] letters past ASCII", "\x8E\x99.ZIP       [02] letters past ASCII"},
      {"#-.TXT       [00] odd but allowed", "#-.TXT       [01] odd but allowed"},
      {"NODOT        [04] never matches a name with a dot", ""},
  };
  return lines;
}

std::string ListBytes(int raised) {
  std::string bytes;
  for (int i = 0; i < static_cast<int>(ListLines().size()); ++i) {
    bytes += (i == raised ? ListLines()[i].raised : ListLines()[i].text) + "\r\n";
  }
  return bytes;
}

std::filesystem::path ListPath() { return fuzz::ScratchDir() / "AREA" / "files.bbs"; }

ShortText Columns(const std::string& line, size_t first, size_t last) {
  if (line.size() < first) return ShortText();
  return ShortText(std::string_view(line).substr(first - 1, last - first + 1));
}

constexpr std::string_view kAllowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.#$%&-@^_~!{}";

bool PatternMatches(std::string pattern, std::string extension) {
  pattern = std::string(UpperText(ShortText(pattern)).View());
  extension = std::string(UpperText(ShortText(extension)).View());
  pattern = pattern.substr(0, pattern.find('*'));
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '?') continue;
    if (i >= extension.size() || extension[i] != pattern[i]) return false;
  }
  return true;
}

void CheckStamp(const std::string& line) {
  FUZZ_CHECK(HasStampShape(ShortText(line)) == (line.size() > 11 && line[2] == '/'));
  DayNumber date = DateFromText(ShortText("mm/dd/yy"), Columns(line, 1, 8));
  DayTime time = TimeFromText(ShortText("hh:mm"), Columns(line, 10, 14));
  ParseLogStamp(run, memo, ShortText(line));
  FUZZ_CHECK(run.LogStamp.date == date && run.LogStamp.time == time);
  // Remembered stamps must not leak into a line that differs after column 14.
  std::string other = line.size() > 14 ? line.substr(0, 14) + "~" + line.substr(14) : line + " tail";
  ParseLogStamp(run, memo, ShortText(other));
  FUZZ_CHECK(run.LogStamp.date == DateFromText(ShortText("mm/dd/yy"), Columns(other, 1, 8)));
  FUZZ_CHECK(run.LogStamp.time == TimeFromText(ShortText("hh:mm"), Columns(other, 10, 14)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceStdout();
  std::filesystem::create_directories(ListPath().parent_path());
  fuzz::WriteFile(ListPath(), ListBytes(-1));
  fuzz::WriteFile(fuzz::ScratchDir() / "areas.lst", (fuzz::ScratchDir() / "AREA").string() + "\r\n");
  run.Settings.AreaListPath = ShortText((fuzz::ScratchDir() / "areas.lst").string());
  run.Settings.CounterTemplate = ShortText("[00]");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A marker of up to 7 bytes and up to 3 patterns of 3 bytes lead the input.
  if (size < 2) return 0;
  size_t marker_length = data[0] % 8, patterns = data[1] % 4;
  size_t head = 2 + marker_length + 3 * patterns;
  if (size < head) return 0;
  std::string marker(reinterpret_cast<const char*>(data + 2), marker_length);
  run.Settings.SendMarker = ShortText(marker);
  run.Settings.ExcludeCount = static_cast<int16_t>(patterns);
  std::vector<std::string> excludes;
  for (size_t i = 0; i < patterns; ++i) {
    excludes.emplace_back(reinterpret_cast<const char*>(data + 2 + marker_length + 3 * i), 3);
    run.Settings.ExcludeList[i] = ShortText(excludes.back());
  }
  std::string line(reinterpret_cast<const char*>(data + head), size - head);
  if (line.size() > ShortText::kMax) line.resize(ShortText::kMax);

  CheckStamp(line);

  // What the line should hand on.
  bool found = !marker.empty() && line.find(marker) != std::string::npos;
  std::string name;
  if (found) {
    std::string after = line.substr(line.find(marker) + marker.size());
    size_t start = after.find_first_not_of(" \t");
    std::string word = start == std::string::npos ? "" : after.substr(start, after.find_first_of(" \t", start) - start);
    size_t path_end = word.find_last_of("\\/:");
    if (path_end != std::string::npos) word.erase(0, path_end + 1);
    for (char c : word) {
      char upper = UpperChar(c);
      if (kAllowed.find(upper) != std::string_view::npos || static_cast<unsigned char>(upper) >= 128) name += upper;
    }
  }
  bool looked_up = found && name.find('.') != std::string::npos;
  if (looked_up) {
    std::string extension = name.substr(name.rfind('.') + 1, 3);
    for (const auto& pattern : excludes) looked_up = looked_up && !PatternMatches(pattern, extension);
  }
  int listed = -1;
  for (int i = 0; looked_up && listed < 0 && i < static_cast<int>(ListLines().size()); ++i) {
    std::string word(NthWord(1, ShortText(ListLines()[i].text), kBlankOrTab).View());
    if (std::string(UpperText(ShortText(word)).View()) == name) listed = i;
  }
  bool raised = listed >= 0 && !ListLines()[listed].raised.empty();

  run.TargetCount = run.HitCount = 0;
  ShortText handed_on("untouched");
  bool recorded = ExamineLogLine(run.Settings, ShortText(line), handed_on) == LogLineVerdict::kSentFile;
  FUZZ_CHECK(recorded == looked_up);
  if (found) FUZZ_CHECK(handed_on == name);
  CapturedEvents events;
  StillClock clock;
  RecordingJournal journal;
  DownloadBatch batch(run, *files, events, clock, journal);
  bool raised_here = false;
  if (recorded) FUZZ_CHECK(batch.RecordDownload(handed_on, raised_here).ok());
  FUZZ_CHECK(raised_here == raised);
  FUZZ_CHECK(batch.Finish().ok());
  FUZZ_CHECK(run.TargetCount == (looked_up ? 1 : 0));
  FUZZ_CHECK(run.HitCount == (raised ? 1 : 0));
  FUZZ_CHECK(fuzz::ReadFile(ListPath()) == ListBytes(raised ? listed : -1));
  if (raised) fuzz::WriteFile(ListPath(), ListBytes(-1));
  return 0;
}
