// The FTP server's transfer log, xferlog: written by wu-ftpd, ProFTPD and
// vsftpd (with xferlog_std_format) for every file a client fetched, stored
// or deleted, one line each.
//
// The line, as the xferlog(5) manual page describes it, is a row of fields
// separated by blanks:
//
//   Wed Dec 16 21:05:04 2026 12 dialup7.example.net 1487360 /srv/ftp/games/DOOM19S.ZIP b _ o a guest ftp 0 * c
//
//   1. current-time: the local time as "DDD MMM dd hh:mm:ss YYYY": day of
//      the week, month (Jan to Dec), day of the month (read with or without
//      a leading zero, and a blank for it), time, and the year;
//   2. transfer-time, in seconds;
//   3. remote-host;
//   4. file-size, in bytes;
//   5. filename: the file's path. ProFTPD's page says it writes each blank or
//      control character of the name as '_'; other servers write the name
//      as it is, blanks included;
//   6. transfer-type: a (ascii) or b (binary);
//   7. special-action-flag: one or more of C (compressed), U (uncompressed),
//      T (tar'ed) and _ (none);
//   8. direction: o (outgoing), i (incoming), or, on ProFTPD's page, d (deleted);
//   9. access-mode: a (anonymous), g (guest) or r (real);
//  10. username: the local user's name, or for a guest the ID string given;
//  11. service-name, usually ftp;
//  12. authentication-method: 0 (none) or 1 (RFC 931);
//  13. authenticated-user-id, * when there is none;
//  14. completion-status: c (complete) or i (incomplete).
//
// Counted: a line whose direction is o and whose completion-status is c. A
// path may hold blanks and so may a guest's ID string, so the path ends
// where fields 6 to 9 last stand in their forms (a, b; C, U, T, _; o, i, d;
// a, g, r) before the username, with fields 11 to 14 one word each at the
// end of the line. The day of the week is not read, as the date gives it.
#ifndef ZANDREL_LOG_XFER_LOG_H_
#define ZANDREL_LOG_XFER_LOG_H_

#include <string_view>

#include "base/run_stamp.h"
#include "base/settings_record.h"
#include "log/transfer_entry.h"

// The date and time of a transfer log line's first five fields, as the run
// compares it with the last-run stamp: BadDate when the month is none of
// Jan-Dec (in any case), the day or the year is no number of its width, the
// year is before 1900 or the date is past 31 December 2078 or is no day of
// the calendar; BadTime when the time is not hh:mm:ss with hours up to 23
// and minutes and seconds up to 60.
RunStamp XferLogStamp(std::string_view line);

// Examines one line of an FTP server's transfer log (without its line end).
// `cut` is true when the line went on past what `line` holds (a line over
// 255 characters): its direction and completion-status are then lost, and a
// line whose first eight fields read is kCutShort. Fills `entry` as
// TransferEntry says. The date and time are taken as fields, not read: only
// the lines before the last run's stamp need them, and XferLogStamp reads
// them there. Runs for every line of the log, and allocates nothing.
TransferVerdict ExamineXferLogLine(const SettingsRecord& settings, std::string_view line, bool cut,
                                   TransferEntry& entry);

#endif  // ZANDREL_LOG_XFER_LOG_H_
