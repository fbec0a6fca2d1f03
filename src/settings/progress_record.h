// Where the last run stopped in the log, kept in "zdlast.pos" beside the
// last-run stamp, so that the next run goes on from exactly there: every sent
// file counted once, whatever stopped a run and whatever the clocks say.
//
// The record names the log (its device and inode), the byte offset up to
// which every line's raises are on disk, and the bytes just before it, by
// which the same log is told from a new one. Raises made since the last time
// the lists' directories were synced are listed too, each with the identity
// its list takes once replaced (and had before), so that a run after a crash
// or power cut at any instant can tell which replaces happened.
#ifndef ZANDREL_SETTINGS_PROGRESS_RECORD_H_
#define ZANDREL_SETTINGS_PROGRESS_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/short_text.h"
#include "base/status.h"
#include "platform/file_system.h"

// A list replaced since the directories were last synced.
struct PendingList {
  ShortText path;       // the file replaced, in DOS form (a linked list's target)
  FileIdentity before;  // as it was when read for the rewrite
  FileIdentity after;   // as it is once the rewrite is renamed over it
};

// A raise made since the directories were last synced.
struct PendingRaise {
  uint64_t offset = 0;  // of the log line that sent the file
  uint32_t list = 0;    // index into ProgressRecord::lists
  ShortText name;       // the file's name
  int32_t counter = 0;  // the value its counter was raised to
};

struct ProgressRecord {
  uint64_t log_device = 0;
  uint64_t log_inode = 0;
  // Every line before this offset has been examined and its raises are on
  // disk, but for those in `raises`, which may not be.
  uint64_t offset = 0;
  std::string fingerprint;  // the log's bytes just before `offset`, at most kFingerprintSize
  // A last line that had no line end when it was examined: the board may
  // still have been writing it. `tail_name` is the file it raised, if any.
  bool has_tail = false;
  uint64_t tail_start = 0;
  ShortText tail_name;
  std::vector<PendingList> lists;
  std::vector<PendingRaise> raises;
  // Lines at or after `offset` whose raises an earlier run is known to have
  // put on disk, durably: a run that goes on from `offset` passes over them.
  // A run that stops before it reaches them must not forget them, or the
  // next one counts them again.
  std::vector<uint64_t> done;
};

inline constexpr size_t kFingerprintSize = 32;

// The record's path for a program file at `program_path`.
ShortText ProgressPath(const ShortText& program_path);

// The record as text (a line per fact, a checksum last), and back. Decoding
// fails on anything but a whole record as Encode makes it.
std::string EncodeProgress(const ProgressRecord& record);
bool DecodeProgress(std::string_view text, ProgressRecord& record);

// Reads the record. `found` is false when there is none; `valid` is false
// when there is one that is not whole or not of this program's making.
Status LoadProgress(FileSystem& files, const ShortText& program_path, ProgressRecord& record, bool& found, bool& valid);

// Stores the record, replacing the last one in one step: durably, with
// `durable`, as a record must be before any replace it names is made. A
// record that only forgets raises already known durable need not be: should
// a power cut undo it, the one before still tells the truth.
Status StoreProgress(FileSystem& files, const ShortText& program_path, const ProgressRecord& record,
                     bool durable = true);

#endif  // ZANDREL_SETTINGS_PROGRESS_RECORD_H_
