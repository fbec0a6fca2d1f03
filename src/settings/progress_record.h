// Where the last run stopped in the log, kept in "zdlast.pos" beside the
// last-run stamp, so that the next run goes on from exactly there: every sent
// file counted once, whatever stopped a run and whatever the clocks say.
//
// The record names the log (its device and inode), the byte offset up to
// which every line has been counted, and the bytes just before it, by which
// the same log is told from a new one. While a batch of raises is being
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

struct ProgressRecord {
  uint64_t log_device = 0;
  uint64_t log_inode = 0;
  // Every line before this offset has been counted: its raises stand in
  // their lists, or are among `writes`.
  uint64_t offset = 0;
  std::string fingerprint;  // the log's bytes just before `offset`, at most kFingerprintSize
  // A last line that had no line end when it was examined: the board may
  // still have been writing it. `tail_name` is the file it raised, if any.
  bool has_tail = false;
  uint64_t tail_start = 0;
  ShortText tail_name;
  // A batch of raises that may not stand wholly in its lists yet.
  std::vector<ListWrite> writes;
  bool operator==(const ProgressRecord&) const = default;
};

inline constexpr size_t kFingerprintSize = 32;

// The record's path for a program file at `program_path`.
std::string ProgressPath(std::string_view program_path);

// The record as text (a line per fact, a checksum last), and back. Decoding
// fails, leaving an empty record, on anything but a whole record as Encode
// makes it. A record of the
// earlier form, which kept no batch, is read too when it names nothing
// pending.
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
