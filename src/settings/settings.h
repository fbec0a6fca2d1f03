// The settings file "ZANDREL.CFG" in the program directory: the program's only
// configuration.
#ifndef ZANDREL_SETTINGS_SETTINGS_H_
#define ZANDREL_SETTINGS_SETTINGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_state.h"
#include "base/short_text.h"
#include "base/status.h"

class FileSystem;

// A line of the settings file that likely does not do what its writer meant.
// The line is read as ever; the remark is for telling the sysop.
struct SettingsRemark {
  enum class Kind : uint8_t {
    kUnknownKey,        // `word` is no key; `key` is the known key nearest to it in spelling, or empty
    kJoinedValue,       // `word` is the known `key` with its value after '=' or ':': the line sets nothing
    kNoValue,           // `key` is given no value, which empties it (NOCOUNT: leaves out every file)
    kGivenAgain,        // `key` was set on an earlier line: this later line wins
    kPatternCut,        // NOCOUNT pattern `word` is longer than 3 characters: only its first three count
    kTooManyPatterns,   // a NOCOUNT line past the 50th: not read
    kTooManyLogs,       // an EXTRALOG line past kMaxExtraLogs: not read
    kMisplacedComment,  // `word` begins with ';', '%' or '#' but the line is no comment
  };
  Kind kind = Kind::kUnknownKey;
  uint32_t line = 0;  // counted from 1
  ShortText key;
  ShortText word;
};

// Fills run.Settings from the settings file in the directory of
// `program_path`, reading its lines through run.CurrentLine. A missing or
// unreadable file fails (2 when it is missing). Nothing in the contents is
// refused: unknown keys, comments and blank lines are skipped. With
// `remarks`, the lines that likely do not do what was meant are added there.
Status ReadSettings(RunState& run, FileSystem& files, std::string_view program_path,
                    std::vector<SettingsRemark>* remarks = nullptr);

// The key the program knows (LOGFILE, FLSEARCH, COUNTER, SENDID, NOCOUNT,
// EXTRALOG, LOGFORMAT)
// nearest in spelling to `word`, in any case: one that two edits make of it
// (a letter changed, left out, added, or two swapped), three for a word of
// seven letters or more; empty when none is that near.
ShortText NearestSettingsKey(std::string_view word);

// A remark in words for the sysop, beginning "line N: ".
std::string DescribeSettingsRemark(const SettingsRemark& remark);

// The settings file's path for a program file at `program_path`.
std::string SettingsPath(std::string_view program_path);

#endif  // ZANDREL_SETTINGS_SETTINGS_H_
