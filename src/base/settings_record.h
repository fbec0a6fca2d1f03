// The values of the settings file, as the run's other parts read them.
#ifndef ZANDREL_BASE_SETTINGS_RECORD_H_
#define ZANDREL_BASE_SETTINGS_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "base/short_text.h"

inline constexpr int kMaxExcludes = 50;
// Logs besides LOGFILE's (EXTRALOG lines), at most.
inline constexpr int kMaxExtraLogs = 32;

// How a log's lines say a file was sent: the board's own activity log (the
// default), the protocol driver's log (DSZLOG) or the FTP server's transfer
// log (xferlog). See log/log_format.h.
enum class LogFormat : uint8_t {
  kBoard,
  kDszLog,
  kXferLog,
};

// The word the settings name a format by (BBS, DSZLOG, XFERLOG), and the
// format a word names, in any case: false for any other word.
inline constexpr std::string_view kLogFormatNames[] = {"BBS", "DSZLOG", "XFERLOG"};
inline std::string_view LogFormatName(LogFormat format) { return kLogFormatNames[static_cast<size_t>(format)]; }
inline bool ParseLogFormat(std::string_view word, LogFormat& format) {
  for (size_t i = 0; i < std::size(kLogFormatNames); ++i) {
    std::string_view name = kLogFormatNames[i];
    bool same = word.size() == name.size();
    for (size_t c = 0; same && c < name.size(); ++c) same = (word[c] & ~0x20) == name[c];
    if (same) {
      format = static_cast<LogFormat>(i);
      return true;
    }
  }
  return false;
}

// A log besides LOGFILE's: its path and format, as an EXTRALOG line gives
// them.
struct ExtraLog {
  ShortText path;
  bool path_cut = false;  // as LogFilePathCut
  LogFormat format = LogFormat::kBoard;
};

struct SettingsRecord {
  ShortText ExcludeList[kMaxExcludes];  // entries 0..ExcludeCount-1, at most 3 characters each
  int16_t ExcludeCount = 0;
  ShortText LogFilePath;
  ShortText CounterTemplate;
  ShortText AreaListPath;
  ShortText SendMarker;
  // The path was cut where the line was, past 255 characters: as it stands
  // it names another file, and is not to be opened.
  bool LogFilePathCut = false;
  bool AreaListPathCut = false;
  // LOGFILE's format (LOGFORMAT), and the logs EXTRALOG lines add, in the
  // order the lines stand; past kMaxExtraLogs they are not read.
  LogFormat LogFileFormat = LogFormat::kBoard;
  ExtraLog ExtraLogs[kMaxExtraLogs];
  int16_t ExtraLogCount = 0;
  // A LOGFORMAT or EXTRALOG line named a format that is none of BBS, DSZLOG
  // and XFERLOG: the first such word, which a run refuses to count with.
  ShortText UnknownFormat;
};

#endif  // ZANDREL_BASE_SETTINGS_RECORD_H_
