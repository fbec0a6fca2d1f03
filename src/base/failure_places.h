// Every place a run can fail, in one list: the "SSSS:OOOO" of a
// "Runtime error" line, the step's words in the manual's table, and what the
// failure report says the run was doing. The README's and the manual page's
// tables are checked against this list by a test, so a place added here is a
// place documented.
#ifndef ZANDREL_BASE_FAILURE_PLACES_H_
#define ZANDREL_BASE_FAILURE_PLACES_H_

#include <cstdint>

// A place in the program, shown as "SSSS:OOOO": the high half names the
// area, the low half the step within it.
constexpr uint32_t FailPlace(uint16_t area, uint16_t step) { return (uint32_t{area} << 16) | step; }

// The areas, as the manual's table names them.
#define ZANDREL_FAILURE_AREAS(X)                                   \
  X(kPlaceSettings, 0x0001, "reading ZANDREL.CFG")                 \
  X(kPlaceLastRun, 0x0002, "the last-run stamp zdlast.run")        \
  X(kPlaceLog, 0x0003, "the log")                                  \
  X(kPlaceAreaSearch, 0x0004, "looking a file up in the areas")    \
  X(kPlaceListRewrite, 0x0005, "writing raised lines into a list") \
  X(kPlaceProgress, 0x0006, "the record zdlast.pos")

// The places: name, area, step, the step as the manual names it, and what
// the run was doing there, as the failure report's first line says it.
// Steps once used and given up keep their numbers unused, so a number a
// sysop noted down keeps its meaning.
#define ZANDREL_FAILURE_PLACES(X)                                                                                    \
  X(kOpenSettings, kPlaceSettings, 0x01, "open", "reading the settings file")                                        \
  X(kSettingsAtEnd, kPlaceSettings, 0x02, "test for its end", "reading the settings file")                           \
  X(kReadSettingsLine, kPlaceSettings, 0x03, "read a line", "reading the settings file")                             \
  X(kCloseSettings, kPlaceSettings, 0x04, "close", "reading the settings file")                                      \
  X(kRunAsOwner, kPlaceSettings, 0x05, "take the board's owner's powers, for a run the superuser started",           \
    "reading the settings file")                                                                                     \
                                                                                                                     \
  X(kMakeFirstStamp, kPlaceLastRun, 0x01, "make it on the first run", "making the last-run stamp on the first run")  \
  X(kReadStamp, kPlaceLastRun, 0x02, "open and read it", "reading the last-run stamp")                               \
  X(kStoreStamp, kPlaceLastRun, 0x03, "store the new stamp at the end of the run", "storing the new last-run stamp") \
  X(kLockBoard, kPlaceLastRun, 0x04, "take the board's lock zandrel.lck", "taking the board's lock")                 \
  X(kBoardLockLost, kPlaceLastRun, 0x05, "zandrel.lck was removed or replaced while the run held it",                \
    "taking the board's lock")                                                                                       \
                                                                                                                     \
  X(kOpenLog, kPlaceLog, 0x01, "open", "reading the log")                                                            \
  X(kLogAtEnd, kPlaceLog, 0x02, "test for its end", "reading the log")                                               \
  X(kReadLog, kPlaceLog, 0x03, "read a line", "reading the log")                                                     \
  X(kCloseLog, kPlaceLog, 0x04, "close", "reading the log")                                                          \
  X(kSeekLog, kPlaceLog, 0x05, "go to the place where the last run stopped",                                         \
    "going on in the log from where the last run stopped")                                                           \
                                                                                                                     \
  X(kOpenAreaList, kPlaceAreaSearch, 0x01, "open the area list", "reading the area list")                            \
  X(kAreaListAtEnd, kPlaceAreaSearch, 0x02, "test for its end", "reading the area list")                             \
  X(kReadAreaList, kPlaceAreaSearch, 0x03, "read a line of it", "reading the area list")                             \
  X(kCloseAreaList, kPlaceAreaSearch, 0x04, "close it", "reading the area list")                                     \
  X(kOpenSearchedList, kPlaceAreaSearch, 0x05, "open a files.bbs", "looking a sent file up in an area's list")       \
  X(kSearchedListAtEnd, kPlaceAreaSearch, 0x06, "test for its end", "looking a sent file up in an area's list")      \
  X(kReadSearchedList, kPlaceAreaSearch, 0x07, "read a line of it", "looking a sent file up in an area's list")      \
  X(kCloseSearchedList, kPlaceAreaSearch, 0x08, "close it", "looking a sent file up in an area's list")              \
  X(kIdentifySearchedList, kPlaceAreaSearch, 0x09, "take its state before reading it",                               \
    "looking a sent file up in an area's list")                                                                      \
  X(kAreaPathHoldsNul, kPlaceAreaSearch, 0x0A, "an area path holding a NUL byte", "reading the area list")           \
  X(kIdentifyAreaList, kPlaceAreaSearch, 0x0B, "take the area list's state", "reading the area list")                \
                                                                                                                     \
  X(kFindList, kPlaceListRewrite, 0x01, "follow a symbolic link to the shared list",                                 \
    "writing a raised counter into a file list")                                                                     \
  X(kCreateBackup, kPlaceListRewrite, 0x02, "create files.bak",                                                      \
    "copying a file list through files.bak to raise a counter in it")                                                \
  X(kOpenList, kPlaceListRewrite, 0x03, "open the list to find a line that moved",                                   \
    "writing a raised counter into a file list")                                                                     \
  X(kReadCopied, kPlaceListRewrite, 0x04, "read the list to copy it",                                                \
    "copying a file list through files.bak to raise a counter in it")                                                \
  X(kWriteCopied, kPlaceListRewrite, 0x05, "write what is copied",                                                   \
    "copying a file list through files.bak to raise a counter in it")                                                \
  X(kReadRaisedLine, kPlaceListRewrite, 0x06, "read the line to raise", "writing a raised counter into a file list") \
  X(kWriteRaisedLine, kPlaceListRewrite, 0x07, "write the raised line", "writing a raised counter into a file list") \
  X(kSyncBackup, kPlaceListRewrite, 0x0B, "flush files.bak to disk",                                                 \
    "copying a file list through files.bak to raise a counter in it")                                                \
  X(kCloseBackup, kPlaceListRewrite, 0x0C, "close it",                                                               \
    "copying a file list through files.bak to raise a counter in it")                                                \
  X(kCheckList, kPlaceListRewrite, 0x0E, "look whether the list changed meanwhile",                                  \
    "writing a raised counter into a file list")                                                                     \
  X(kReplaceList, kPlaceListRewrite, 0x0F, "rename files.bak over the list",                                         \
    "putting a copied file list in place of the old")                                                                \
  X(kLockList, kPlaceListRewrite, 0x10, "lock the list", "locking a file list to raise a counter in it")             \
  X(kCheckBackup, kPlaceListRewrite, 0x11, "look whether files.bak is safe to write",                                \
    "making sure files.bak beside a file list is safe to write")                                                     \
  X(kWriteAppended, kPlaceListRewrite, 0x12, "write what another program appended to the list while it was copied",  \
    "writing a raised counter into a file list")                                                                     \
  X(kListKeptChanging, kPlaceListRewrite, 0x14, "the list changed on every try",                                     \
    "writing a raised counter into a file list")                                                                     \
  X(kSyncList, kPlaceListRewrite, 0x15, "flush a list raised in place to disk",                                      \
    "writing a raised counter into a file list")                                                                     \
  X(kSyncDirectory, kPlaceListRewrite, 0x16, "make the directory of a list copied over durable",                     \
    "making a copied file list's directory durable")                                                                 \
                                                                                                                     \
  X(kReadRecord, kPlaceProgress, 0x01, "read it", "reading the record of where the last run stopped")                \
  X(kStoreRecord, kPlaceProgress, 0x02, "store it", "storing the record of where the run stopped")                   \
  X(kIdentifyLog, kPlaceProgress, 0x03, "take the log's state", "finding where the last run stopped in the log")     \
  X(kReadLogEnd, kPlaceProgress, 0x04, "read the log where the last run stopped",                                    \
    "finding where the last run stopped in the log")                                                                 \
  X(kSettleWrites, kPlaceProgress, 0x06, "finish the raises the last run was writing when it stopped",               \
    "finishing the raises the last run was writing when it stopped")                                                 \
  X(kLookAtRotated, kPlaceProgress, 0x07, "look at a file beside the log that a rotation may have made of it",       \
    "finding where the last run stopped in the log")

// The enumerators land in the enclosing scope, so the place list can name them bare, and they
// convert to the uint16_t that FailPlace takes. The fixed underlying type makes a number above
// 0xFFFF a compile error. This has to stand before the place constants, which use these names; the
// lists themselves may mention them earlier, since a macro's body is only looked up where it is
// expanded.
enum : uint16_t {
// Takes the wording too, though it has no use for it, because the list hands three arguments to
// whatever macro it is given.
#define ZANDREL_AREA_NUMBER(name, number, what) name = number,
  ZANDREL_FAILURE_AREAS(ZANDREL_AREA_NUMBER)
#undef ZANDREL_AREA_NUMBER
};

// Worked through for kSyncBackup: area kPlaceListRewrite is 0x0005 and the step is 0x0B, so
// FailPlace gives 0x00050000 | 0x0B = 0x0005000B, shown as "0005:000B". Being inline, a constant
// is one and the same object in every source that includes this header.
#define ZANDREL_PLACE_CONSTANT(name, area, step, text, doing) inline constexpr uint32_t name = FailPlace(area, step);
// No semicolon follows, as each expansion brings its own. A step has to fit in 16 bits: the call
// to FailPlace converts it to uint16_t, so 0x10001 would turn into step 0x0001 rather than spill
// into the area half.
ZANDREL_FAILURE_PLACES(ZANDREL_PLACE_CONSTANT)
#undef ZANDREL_PLACE_CONSTANT

struct FailureArea {
  // The same number that stands in the high half of a place, so AreaOf(place) can be compared with
  // it directly.
  uint16_t area;
  const char* what;  // as the manual's table names it
};

// The order of the members matters: kFailurePlaces fills them by position, and since the two texts
// have the same type, swapping them would still compile and put each text where the other belongs.
struct FailurePlace {
  // Area and step packed by FailPlace. It is not 0 for any entry, because the area numbers start
  // at 1, which leaves 0 free to mean that no place was given.
  uint32_t place;
  // Unique to neither the table nor the run: "open" is the step's text in both the settings and
  // the log area, so it needs the area's words beside it to be understood.
  const char* step;   // as the manual's table names it
  // Several steps share one text, as the first four of the settings area do, so this cannot be
  // used to find out which step failed; only `place` can. Both texts are string literals and stay
  // valid for the whole run.
  const char* doing;  // what the run was doing, as the failure report says it
};

// Built from the same list as the enumerators, so an area added there gets its number and its
// words together. The array takes its length from the list.
inline constexpr FailureArea kFailureAreas[] = {
#define ZANDREL_AREA_ENTRY(name, number, what) {name, what},
    ZANDREL_FAILURE_AREAS(ZANDREL_AREA_ENTRY)
#undef ZANDREL_AREA_ENTRY
};

// The entry for kOpenLog comes out as {0x00030001, "open", "reading the log"}. The area and step
// arguments are dropped here because the constant already holds both, which is why the constants
// must be defined before this table.
inline constexpr FailurePlace kFailurePlaces[] = {
#define ZANDREL_PLACE_ENTRY(name, area, step, text, doing) {name, text, doing},
    ZANDREL_FAILURE_PLACES(ZANDREL_PLACE_ENTRY)
#undef ZANDREL_PLACE_ENTRY
};

// The entry of `place`, or null for a place no step has (0: none given).
constexpr const FailurePlace* FindFailurePlace(uint32_t place) {
  // A plain scan, because the step numbers have gaps and a place cannot serve as an index. It also
  // means that the order of the list does not matter to the lookup.
  for (const FailurePlace& entry : kFailurePlaces) {
    // `entry` has to be a reference: the pointer returned then leads into kFailurePlaces and
    // outlives the call, where a copy would be gone on return.
    if (entry.place == place) return &entry;
  }
  // Reached for 0 and for a number in a gap, such as 0x00050008, so a caller has to test the
  // result before reading its texts.
  return nullptr;
}

// Undoes the shift in FailPlace: 0x0005000B gives 0x0005. Nothing is looked up, so a number that
// no area has comes back just the same.
constexpr uint16_t AreaOf(uint32_t place) { return static_cast<uint16_t>(place >> 16); }
// The other half: 0x0005000B gives 0x000B. A step means something only together with its area,
// since each area starts again from 0x01.
constexpr uint16_t StepOf(uint32_t place) { return static_cast<uint16_t>(place & 0xFFFF); }

// No two places share a number: a report could not tell them apart.
constexpr bool PlacesAreDistinct() {
  for (const FailurePlace& a : kFailurePlaces) {
    // Starts afresh for each `a`. The inner loop runs over the whole table and so meets `a` itself
    // too, which makes 1 the count for a number used once.
    int seen = 0;
    // The comparison adds 1 when it holds and 0 when not.
    for (const FailurePlace& b : kFailurePlaces) seen += a.place == b.place;
    // Two entries with 0x00030001 would give 2 at the first of them and end the check there.
    if (seen != 1) return false;
  }
  return true;
}
// Evaluated by the compiler, so a clash stops the build: a new log step numbered 0x05 would be
// 0x00030005, which kSeekLog has. Two areas given one number are caught as well, since each area
// has a step 0x01. Taking a number from a gap passes unnoticed, so whether that number was once in
// use has to be checked by hand.
static_assert(PlacesAreDistinct(), "two failure places share a number");

#endif  // ZANDREL_BASE_FAILURE_PLACES_H_
