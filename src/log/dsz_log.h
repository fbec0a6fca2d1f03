// The protocol driver's log: the file a DOS board names in the DSZLOG
// variable before it starts its Zmodem/Ymodem/Xmodem driver, usually one per
// node. The driver appends one line for each file it sent or received.
//
// The line, as the driver's manual describes it (DSZ Reference, Omen
// Technology, chapter "Environment Variables", entry DSZLOG), is a row of
// fields separated by blanks, some padded to a width:
//
//   S  203776 14400 bps 1618 cps   2 errors     0  128 C:\BBS\FILES\UTIL\PKZ204G.EXE -1
//
//   1. a code letter for the kind of transfer: Z (ZMODEM), S and R (X/YMODEM,
//      as the driver's send and receive commands begin with s and r), E (an
//      error) or L (the transfer ended when the carrier was lost);
//   2. the bytes transferred;
//   3. the speed, then the word "bps";
//   4. the throughput, then the word "cps" (9999 for a transfer of under a
//      second);
//   5. the errors (retries), then the word "errors";
//   6. the number of flow-control stoppages (no word follows it);
//   7. the block (YMODEM) or subpacket (ZMODEM) length of the last block;
//   8. the file, as the driver was given it: a board gives the whole path;
//   9. the serial number of the program at the other end, or -1.
//
// There is no date: a line's place in the file alone tells whether it is new.
//
// Counted: a line whose letter is Z or S and whose fields all read so. The
// manual has one letter, Z, for ZMODEM whichever way the file went, so a
// ZMODEM upload written to the same file reads as a send too. R is a file
// received; E and L a transfer that failed; any other letter, lower case
// included, is one the manual names for no send and is not counted. The
// path is what lies between the block length and the serial number, blanks
// and all (a driver on a system with long names may write them), so no
// field after the path may be missing.
#ifndef ZANDREL_LOG_DSZ_LOG_H_
#define ZANDREL_LOG_DSZ_LOG_H_

#include <string_view>

#include "base/settings_record.h"
#include "log/transfer_entry.h"

// Examines one line of a protocol driver's log (without its line end).
// `cut` is true when the line went on past what `line` holds (a line over
// 255 characters): the path and the serial number are then not all there,
// so a send reads kCutShort, while a receive or a failure, told by the
// letter, still reads as one (without its path). Fills `entry` as
// TransferEntry says. Runs for every line of the log, and allocates nothing.
TransferVerdict ExamineDszLogLine(const SettingsRecord& settings, std::string_view line, bool cut,
                                  TransferEntry& entry);

#endif  // ZANDREL_LOG_DSZ_LOG_H_
