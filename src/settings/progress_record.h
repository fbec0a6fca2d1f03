// Where the last run stopped in the log, kept in "zdlast.pos" beside the
// last-run stamp, so that the next run goes on from exactly there: every sent
// file counted once, whatever stopped a run and whatever the clocks say.
//
// The record names the log (by a digest of its first bytes and the bytes
// just before the place, its device and inode as a hint) and the byte offset
// up to which every line has been counted, so the same log is told from a
// new one, and found again under another name once rotated. It keeps the
// sends that waited for an area that was away. While a batch of raises is being
// written it also holds every line of the batch, old and new bytes, stored
// durably before the first byte reaches a list: a run stopped at any instant
// leaves a record from which the next run can tell, by comparing bytes,
// which lines stand raised and finish the others.
#ifndef ZANDREL_SETTINGS_PROGRESS_RECORD_H_
#define ZANDREL_SETTINGS_PROGRESS_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/short_text.h"
#include "base/status.h"
#include "platform/file_system.h"

// One raised line of a batch, as it is to stand in its list.
struct ListWrite {
  std::string path;     // the list's file, in DOS form (a linked list's target)
  uint64_t device = 0;  // the list's identity when the batch was staged
  uint64_t inode = 0;
  uint64_t offset = 0;  // where the line starts, in the list as staged
  // The list is copied through files.bak, since a line of it changes length;
  // otherwise each line is written where it stands.
  bool copied = false;
  ShortText name;         // the file the line lists
  uint32_t raises = 0;    // how many sends the write counts
  int32_t counter = 0;    // the counter's value once written
  std::string old_bytes;  // the line's first characters (at most 255) as they stood
  std::string new_bytes;  // what takes their place; the rest of the line stays
  bool operator==(const ListWrite&) const = default;
};

// Where counting stands in one log. The log is told by its bytes: a digest
// of its first ones and the bytes just before the place, so that the same
// log is known on another device number (a renumbered disk, an NFS mount
// made again) and after a rotation renamed it; device and inode are a hint.
struct LogPlace {
  // There is a place to go on from; none for a pipe, or while a run was
  // still passing over the lines logged before the last run.
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  // Every line before this offset has been counted: its raises stand in
  // their lists, or are among the record's writes.
  uint64_t offset = 0;
  std::string fingerprint;  // the log's bytes just before `offset`, at most kFingerprintSize
  // A digest (Fnv1a) of the log's first `head_size` bytes, min(kHeadSize,
  // offset); a record of an earlier form has none.
  bool has_head = false;
  uint32_t head_size = 0;
  uint64_t head_digest = 0;
  // A last line that had no line end when it was examined: the board may
  // still have been writing it. `tail_name` is the file it raised, if any.
  bool has_tail = false;
  uint64_t tail_start = 0;
  ShortText tail_name;
  bool operator==(const LogPlace&) const = default;
};

// Where counting stands in a log besides LOGFILE's (EXTRALOG), by the path
// the settings name it by: a log added or dropped leaves the others' places
// as they were.
struct NamedPlace {
  std::string log;
  LogPlace place;
  bool operator==(const NamedPlace&) const = default;
};

// A send that could not be counted because an area listed before where its
// file was found (or in place of not found at all) was away: its directory
// missing, its drive not mapped, or its directory refused. Each run looks
// it up again first, until it is counted or too old.
struct DueSend {
  ShortText name;           // the file, as looked up
  uint64_t log_offset = 0;  // where its line started in the log it was read from
  uint16_t kept_on = 0;     // the day it was first kept (DayNumber)
  // The log its line was read from: an EXTRALOG path, empty for LOGFILE's.
  std::string log;
  // The directory its line named the file in, to be looked up in that
  // directory's area first; empty when the line named none.
  std::string directory;
  bool operator==(const DueSend&) const = default;
};

struct ProgressRecord {
  LogPlace log;
  // The other logs' places, in the order the settings name them.
  std::vector<NamedPlace> extra;
  // A batch of raises that may not stand wholly in its lists yet.
  std::vector<ListWrite> writes;
  // Sends waiting for an area that was away, oldest first. They are kept in
  // the record, with the place, so that one rename stores both: a send is
  // never both past the place and missing from here, nor both here and
  // among the writes.
  std::vector<DueSend> due;
  bool operator==(const ProgressRecord&) const = default;
};

inline constexpr size_t kFingerprintSize = 32;
inline constexpr uint32_t kHeadSize = 1024;
// Sends kept for areas that were away, at most; and for how many days.
inline constexpr size_t kMaxDueSends = 10000;
inline constexpr int kMaxDueDays = 30;

// The record's path for a program file at `program_path`.
std::string ProgressPath(std::string_view program_path);

// The record as text (a line per fact, a checksum last), and back. Decoding
// fails, leaving an empty record, on anything but a whole record as Encode
// makes it. A record of a board with one log, whose kept sends name no
// directory, is of the third form; with more logs it is of the fourth, which
// adds their places and each kept send's log and directory. Records of the
// earlier forms are read too: the second, which
// kept no digest of the log's head and no due sends, and the first, which
// kept no batch either, when it names nothing pending.
std::string EncodeProgress(const ProgressRecord& record);
bool DecodeProgress(std::string_view text, ProgressRecord& record);

// Reads the record. `found` is false when there is none; `valid` is false
// when there is one that is not whole or not of this program's making.
Status LoadProgress(FileSystem& files, std::string_view program_path, ProgressRecord& record, bool& found, bool& valid);

// Stores the record, replacing the last one in one step: durably, with
// `durable`, as a record must be before any write it names is made. One that
// names no write need not be when the one it replaces tells the truth too.
Status StoreProgress(FileSystem& files, std::string_view program_path, const ProgressRecord& record,
                     bool durable = true);

#endif  // ZANDREL_SETTINGS_PROGRESS_RECORD_H_
