// The formats a board's logs come in, and one line of any of them as the
// count reads it: the board's own activity log (a date and time first, the
// SENDID marker and the file's name), the protocol driver's log (dsz_log.h)
// and the FTP server's transfer log (xfer_log.h).
#ifndef ZANDREL_LOG_LOG_FORMAT_H_
#define ZANDREL_LOG_LOG_FORMAT_H_

#include <cstdint>
#include <string_view>

#include "base/run_stamp.h"
#include "base/settings_record.h"
#include "base/short_text.h"
#include "log/transfer_entry.h"

// LogFormat, ParseLogFormat and LogFormatName are in base/settings_record.h:
// kBoard is BBS, the board's own activity log, the default; kDszLog is
// DSZLOG, the protocol driver's log, one per node; kXferLog is XFERLOG, the
// FTP server's transfer log.

// True for a format whose lines carry no date: only a line's place in the
// file tells whether it is new.
inline bool IsDateless(LogFormat format) { return format == LogFormat::kDszLog; }

// What one line of a log says to the count, whatever its format.
struct LogLine {
  // kNotTransfer for a board's line without the SENDID marker (nearly every
  // line); kNoName, kExcluded or kSentFile for one with it, as for a
  // transfer log's completed send.
  TransferVerdict verdict = TransferVerdict::kNotTransfer;
  // The file's name as the lists write it, for the verdicts of a send.
  ShortText name;
  // The directory the line names the file in, as the line writes it, with
  // its last separator ("C:\BBS\FILES\GAMES\"); empty when it names none.
  // Set for kSentFile only; a view into the line examined.
  std::string_view directory;
  // The transfer log's line as its format's reader fills it, kept from line
  // to line so that it is not made anew for each.
  TransferEntry entry;
};

// Examines one line of a log of `format` (without its line end; `cut` when
// it went on past what `line` holds). For the board's format, as
// ExamineLogLine reads it (a cut line is read as far as it goes, as ever).
void ExamineLine(LogFormat format, const SettingsRecord& settings, const ShortText& line, bool cut, LogLine& out);

// The directory part of the word after the SENDID marker of a board's line
// whose verdict is a send (as ExamineLogLine takes the word), up to and with
// its last separator; empty when the word has none.
std::string_view SentDirectory(const SettingsRecord& settings, const ShortText& line);

// The stamp of a line of a log of `format`, for passing over the lines logged
// before the last run: XferLogStamp for the FTP server's log; for the board's
// log see ParseLogStamp (log_stamp.h), which remembers from line to line.
// {BadDate, BadTime} for a dateless format.
RunStamp TransferLineStamp(LogFormat format, std::string_view line);

#endif  // ZANDREL_LOG_LOG_FORMAT_H_
