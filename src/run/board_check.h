// `zandrel --check`: everything a run would read, read and judged, and
// nothing written. A new sysop's mistakes (a misspelled key, a tab where a
// blank belongs, a log or an area list that is not where the settings say, an
// area away, a read-only list, a drive no variable maps) would otherwise show
// only as a night's counts lost.
#ifndef ZANDREL_RUN_BOARD_CHECK_H_
#define ZANDREL_RUN_BOARD_CHECK_H_

struct DriveMap;
struct Env;

// The exit statuses of the check: a run can count; it cannot (sysexits.h's
// configuration error); what was found could not be written out.
inline constexpr int kCheckCanCount = 0;
inline constexpr int kCheckCannotCount = 78;
inline constexpr int kCheckOutputFailed = 74;

// Reads the settings, the program directory's files, the log's last lines,
// the area list and every list it names, as a run would find them on `env`
// with `drives`, and writes to standard output plain lines saying what it
// found. Lines that make a run fail or count nothing begin "problem:"; the
// last line says whether a run can count.
int CheckBoard(Env& env, const DriveMap& drives);

#endif  // ZANDREL_RUN_BOARD_CHECK_H_
