#include "settings/settings.h"

#include <algorithm>
#include <set>

#include "base/failure_places.h"
#include "platform/text_reader.h"
#include "textutil/path_ops.h"
#include "textutil/text_ops.h"

namespace {

constexpr int kMaxKeyLength = 20;

// A key and its value are separated by blanks or tabs: an editor that puts a
// tab between them makes a line that looks right, and must read as it looks.
constexpr CharSet kSettingsBlanks{" \t"};

constexpr std::string_view kKeys[] = {"LOGFILE", "FLSEARCH", "COUNTER", "SENDID", "NOCOUNT", "EXTRALOG", "LOGFORMAT"};

bool IsKey(std::string_view upper) { return std::find(std::begin(kKeys), std::end(kKeys), upper) != std::end(kKeys); }

// The fewest letters changed, left out, added or swapped with their
// neighbour that make `a` of `b`.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// What a line of the settings file likely does not do as meant. `settings`
// is the record as the lines before this one left it; `set` the keys they
// gave.
void NoteLine(const ShortText& line, uint32_t number, const SettingsRecord& settings, std::set<std::string>& set,
              std::vector<SettingsRemark>& remarks) {
  ShortText word = NthWord(1, line, kSettingsBlanks);
  if (word.Empty()) return;
  auto note = [&](SettingsRemark::Kind kind, std::string_view key, const ShortText& about) {
    SettingsRemark remark;
    remark.kind = kind;
    remark.line = number;
    remark.key = ShortText(key);
    remark.word = about;
    remarks.push_back(remark);
  };
  ShortText key = UpperText(word);
  key.Truncate(kMaxKeyLength);
  if (IsKey(key.View())) {
    ShortText value = NthWord(2, line, kSettingsBlanks);
    bool patterns = key == "NOCOUNT";
    if (patterns && settings.ExcludeCount >= kMaxExcludes)
      return note(SettingsRemark::Kind::kTooManyPatterns, key.View(), value);
    // Each EXTRALOG line adds a log: none is given again.
    bool extra = key == "EXTRALOG";
    if (extra && settings.ExtraLogCount >= kMaxExtraLogs)
      return note(SettingsRemark::Kind::kTooManyLogs, key.View(), value);
    if (value.Empty()) {
      note(SettingsRemark::Kind::kNoValue, key.View(), value);
    } else if (patterns && value.length > 3) {
      note(SettingsRemark::Kind::kPatternCut, key.View(), value);
    }
    if (!patterns && !extra && !set.insert(std::string(key.View())).second)
      note(SettingsRemark::Kind::kGivenAgain, key.View(), value);
    return;
  }
  char first = word.At(1);
  if (first == ';' || first == '%' || first == '#') return note(SettingsRemark::Kind::kMisplacedComment, "", word);
  std::string_view upper = key.View();
  std::string_view joined = upper.substr(0, upper.find_first_of("=:"));
  if (joined.size() < upper.size() && IsKey(joined)) return note(SettingsRemark::Kind::kJoinedValue, joined, word);
  note(SettingsRemark::Kind::kUnknownKey, NearestSettingsKey(word.View()).View(), word);
}

// A word as the sysop wrote it, with its tabs made visible.
std::string Shown(const ShortText& word) {
  std::string shown;
  for (char c : word.View()) shown += c == '\t' ? std::string("<tab>") : std::string(1, c);
  return shown;
}

// True when the line's `n`th word runs to the end of a line that went on
// past the 255 characters read: the word may be cut.
bool WordCut(const ShortText& line, bool more, int n) {
  if (!more) return false;
  std::string_view text = line.View();
  size_t pos = 0;
  for (int word = 1;; ++word) {
    pos = text.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) return false;
    size_t end = text.find_first_of(" \t", pos);
    if (word == n) return end == std::string_view::npos;
    if (end == std::string_view::npos) return false;
    pos = end;
  }
}

// The format a LOGFORMAT or EXTRALOG line names: the board's own when it
// names none. A word that names no format is kept, for the run to refuse.
LogFormat FormatOf(SettingsRecord& settings, const ShortText& word) {
  LogFormat format = LogFormat::kBoard;
  if (word.Empty() || ParseLogFormat(word.View(), format)) return format;
  if (settings.UnknownFormat.Empty()) settings.UnknownFormat = word;
  return LogFormat::kBoard;
}

void ApplySetting(SettingsRecord& settings, const ShortText& line, bool more) {
  ShortText key = UpperText(NthWord(1, line, kSettingsBlanks));
  key.Truncate(kMaxKeyLength);
  if (key == "LOGFILE") {
    settings.LogFilePath = NthWord(2, line, kSettingsBlanks);
    settings.LogFilePathCut = WordCut(line, more, 2);
  } else if (key == "FLSEARCH") {
    settings.AreaListPath = NthWord(2, line, kSettingsBlanks);
    settings.AreaListPathCut = WordCut(line, more, 2);
  } else if (key == "COUNTER") {
    settings.CounterTemplate = NthWord(2, line, kSettingsBlanks);
  } else if (key == "SENDID") {
    settings.SendMarker = NthWord(2, line, kSettingsBlanks);
  } else if (key == "LOGFORMAT") {
    settings.LogFileFormat = FormatOf(settings, NthWord(2, line, kSettingsBlanks));
  } else if (key == "EXTRALOG") {
    ShortText path = NthWord(2, line, kSettingsBlanks);
    if (path.Empty() || settings.ExtraLogCount >= kMaxExtraLogs) return;
    ExtraLog& log = settings.ExtraLogs[settings.ExtraLogCount++];
    log.path = path;
    log.path_cut = WordCut(line, more, 2);
    log.format = FormatOf(settings, NthWord(3, line, kSettingsBlanks));
  } else if (key == "NOCOUNT") {
    if (settings.ExcludeCount >= kMaxExcludes) return;
    ShortText pattern = NthWord(2, line, kSettingsBlanks);
    pattern.Truncate(3);
    settings.ExcludeList[settings.ExcludeCount++] = pattern;
  }
}

}  // namespace

std::string SettingsPath(std::string_view program_path) {
  return PathIn(ProgramDirectory(program_path), "ZANDREL.CFG");
}

Status ReadSettings(RunState& run, FileSystem& files, std::string_view program_path,
                    std::vector<SettingsRemark>* remarks) {
  TextReader file;
  if (Status s = file.Open(files, SettingsPath(program_path)); !s.ok()) return s.At(kOpenSettings);
  run.Settings.ExcludeCount = 0;
  run.Settings.ExtraLogCount = 0;
  run.Settings.LogFileFormat = LogFormat::kBoard;
  run.Settings.UnknownFormat = ShortText();
  std::set<std::string> set;
  uint32_t number = 0;
  for (;;) {
    bool at_end = false;
    if (Status s = file.AtEnd(at_end); !s.ok()) return s.At(kSettingsAtEnd);
    if (at_end) break;
    bool more = false;
    if (Status s = file.ReadLineHead(run.CurrentLine, more); !s.ok()) return s.At(kReadSettingsLine);
    if (more) {
      if (Status s = file.SkipRestOfLine(); !s.ok()) return s.At(kReadSettingsLine);
    }
    const ShortText& line = run.CurrentLine;
    ++number;
    if (line.length > 0 && (line.At(1) == '%' || line.At(1) == ';')) continue;
    if (remarks) NoteLine(line, number, run.Settings, set, *remarks);
    ApplySetting(run.Settings, line, more);
  }
  if (Status s = file.Close(); !s.ok()) return s.At(kCloseSettings);
  return Status();
}

ShortText NearestSettingsKey(std::string_view word) {
  std::string upper(UpperText(ShortText(word)).View());
  std::string_view nearest;
  size_t best = upper.size() >= 7 ? 3 : 2;
  for (std::string_view key : kKeys) {
    size_t distance = EditDistance(upper, key);
    if (distance <= best && (nearest.empty() || distance < best)) {
      nearest = key;
      best = distance;
    }
  }
  return ShortText(nearest);
}

std::string DescribeSettingsRemark(const SettingsRemark& remark) {
  std::string key(remark.key.View());
  std::string text = "line " + std::to_string(remark.line) + ": ";
  switch (remark.kind) {
    case SettingsRemark::Kind::kUnknownKey:
      text += Shown(remark.word) + " is no key, so the line is passed over";
      return text + (key.empty() ? " (the keys are LOGFILE, FLSEARCH, COUNTER, SENDID and NOCOUNT)"
                                 : "; the nearest key is " + key);
    case SettingsRemark::Kind::kJoinedValue: {
      std::string_view word = remark.word.View();
      char joint = word[key.size()];
      return text + Shown(remark.word) + ": '" + joint + "' joins " + key +
             " to its value, so the line sets nothing (a key and its value are separated by blanks or tabs)";
    }
    case SettingsRemark::Kind::kNoValue:
      if (key == "NOCOUNT") return text + "NOCOUNT without a pattern leaves out every file";
      return text + key + " is given no value, which leaves it empty";
    case SettingsRemark::Kind::kGivenAgain:
      // A log to read besides the first has a key of its own: the old
      // meaning of a second LOGFILE line stays, so a board that relied on it
      // does not start reading its old log again.
      if (key == "LOGFILE")
        return text + "LOGFILE is set again; this later line wins (EXTRALOG names a log to read besides it)";
      return text + key + " is set again; this later line wins";
    case SettingsRemark::Kind::kPatternCut:
      return text + "NOCOUNT " + Shown(remark.word) + ": only its first three characters count, " +
             std::string(remark.word.View().substr(0, 3));
    case SettingsRemark::Kind::kTooManyLogs:
      return text + "an EXTRALOG line past the first " + std::to_string(kMaxExtraLogs) + ", so its log is not read";
    case SettingsRemark::Kind::kTooManyPatterns:
      return text + "a NOCOUNT line past the " + std::to_string(kMaxExcludes) + "th, so it is not read";
    case SettingsRemark::Kind::kMisplacedComment:
      return text + Shown(remark.word) +
             " does not make the line a comment (only ; or % as its very first character does), so it is passed "
             "over as no key";
  }
  return text;
}
