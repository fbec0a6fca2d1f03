// libFuzzer target: any bytes as ZANDREL.CFG. The record ReadSettings fills
// must equal a plain reading of the same bytes, and keep its limits (at most
// 50 patterns of at most 3 characters, values without blanks).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "settings/settings.h"
#include "support/fuzz_scratch.h"
#include "textutil/text_ops.h"

namespace {

// Lines as the board's files hold them: CR LF, CR or LF alone ends a line,
// Ctrl-Z ends the file, a line counts up to 255 characters.
std::vector<std::string> Lines(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos).substr(0, 255));
    if (end == std::string::npos) break;
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t pos = 0;
  for (;;) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) return words;
    size_t end = line.find_first_of(" \t", pos);
    words.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) return words;
    pos = end;
  }
}

struct Expected {
  std::string log, areas, counter, marker;
  std::vector<std::string> excludes;
  // EXTRALOG paths and format words; LOGFORMAT's word; the first word that
  // names no format.
  std::vector<std::pair<std::string, std::string>> extra;
  std::string log_format, unknown;
};

// A format word as the settings read it: empty is the board's own.
LogFormat FormatWord(const std::string& word, std::string& unknown) {
  LogFormat format = LogFormat::kBoard;
  if (word.empty() || ParseLogFormat(word, format)) return format;
  if (unknown.empty()) unknown = word;
  return LogFormat::kBoard;
}

Expected PlainReading(const std::string& bytes) {
  Expected want;
  for (const std::string& line : Lines(bytes)) {
    if (!line.empty() && (line[0] == '%' || line[0] == ';')) continue;
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    std::string key(UpperText(ShortText(words[0])).View().substr(0, 20));
    std::string value = words.size() > 1 ? words[1] : "";
    if (key == "LOGFILE") want.log = value;
    if (key == "FLSEARCH") want.areas = value;
    if (key == "COUNTER") want.counter = value;
    if (key == "SENDID") want.marker = value;
    if (key == "NOCOUNT" && want.excludes.size() < 50) want.excludes.push_back(value.substr(0, 3));
    if (key == "LOGFORMAT") {
      want.log_format = value;
      FormatWord(value, want.unknown);
    }
    if (key == "EXTRALOG" && !value.empty() && want.extra.size() < static_cast<size_t>(kMaxExtraLogs)) {
      std::string format = words.size() > 2 ? words[2] : "";
      want.extra.emplace_back(value, format);
      FormatWord(format, want.unknown);
    }
  }
  return want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile(fuzz::ScratchDir() / "ZANDREL.CFG", bytes);
  static std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());
  static const std::string program = HostPathToDos((fuzz::ScratchDir() / "zandrel").string());
  RunState run;
  FUZZ_CHECK(ReadSettings(run, *files, program).ok());
  const SettingsRecord& settings = run.Settings;

  Expected want = PlainReading(bytes);
  FUZZ_CHECK(settings.LogFilePath == want.log);
  FUZZ_CHECK(settings.AreaListPath == want.areas);
  FUZZ_CHECK(settings.CounterTemplate == want.counter);
  FUZZ_CHECK(settings.SendMarker == want.marker);
  FUZZ_CHECK(settings.ExcludeCount == static_cast<int>(want.excludes.size()));
  FUZZ_CHECK(settings.ExcludeCount >= 0 && settings.ExcludeCount <= kMaxExcludes);
  for (int i = 0; i < settings.ExcludeCount; ++i) {
    FUZZ_CHECK(settings.ExcludeList[i].length <= 3);
    FUZZ_CHECK(settings.ExcludeList[i] == want.excludes[i]);
  }
  std::string unknown;
  FUZZ_CHECK(settings.LogFileFormat == FormatWord(want.log_format, unknown));
  FUZZ_CHECK(settings.ExtraLogCount == static_cast<int>(want.extra.size()));
  for (int i = 0; i < settings.ExtraLogCount; ++i) {
    FUZZ_CHECK(settings.ExtraLogs[i].path == want.extra[i].first);
    FUZZ_CHECK(settings.ExtraLogs[i].format == FormatWord(want.extra[i].second, unknown));
  }
  FUZZ_CHECK(settings.UnknownFormat == want.unknown);
  return 0;
}
