// Sent-file lines of the log: the word after the sent-file marker, cleaned to
// the file's name as the lists write it, to be counted unless it has no
// extension or its extension is excluded.
#ifndef ZANDREL_LOG_DOWNLOAD_ENTRY_H_
#define ZANDREL_LOG_DOWNLOAD_ENTRY_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/settings_record.h"
#include "base/short_text.h"

// What a log line is to the count, so a run can say afterwards why lines it
// read were not counted.
enum class LogLineVerdict : uint8_t {
  kNoMarker,  // no sent-file marker: nearly every line
  kNoName,    // the word after the marker has no '.'
  kExcluded,  // its extension is left out by NOCOUNT
  kSentFile,  // to be looked up in the file areas
};

// The verdict on the cleaned name of a file a log line says was sent:
// kNoName without a '.', kExcluded when NOCOUNT leaves its extension out,
// kSentFile otherwise. Every log format judges the names it finds alike.
LogLineVerdict JudgeSentName(const SettingsRecord& settings, const ShortText& name);

// As ExamineLogLine, for a line whose marker was found at `found`.
LogLineVerdict ExamineMarkedLine(const SettingsRecord& settings, const ShortText& line, size_t found, ShortText& name);

// Examines one line of the count phase. kSentFile when it records a sent file
// that is to be counted: `name` is then the file's cleaned name, to be looked
// up in the file areas. Runs for every line: the search for the marker is
// here, where it can be inlined.
inline LogLineVerdict ExamineLogLine(const SettingsRecord& settings, const ShortText& line, ShortText& name) {
  std::string_view marker = settings.SendMarker.View();
  if (marker.empty()) return LogLineVerdict::kNoMarker;
  size_t found = line.View().find(marker);
  if (found == std::string_view::npos) return LogLineVerdict::kNoMarker;
  return ExamineMarkedLine(settings, line, found, name);
}

// True for the characters that end a path's directory part in a log: '\',
// '/' and ':'.
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The name a word of the log stands for, as the lists write names: what
// precedes its last '\', '/' or ':' is dropped (a path gives its file's name),
// letters are raised to upper case, and every character a name cannot hold
// (kNameChars: quotes, commas, brackets, control characters...) is removed.
// C:\BBS\FILES\my_game.zip gives MY_GAME.ZIP.
ShortText CleanFileName(const ShortText& word);

#endif  // ZANDREL_LOG_DOWNLOAD_ENTRY_H_
