// What a run keeps, between its lookups, of the area list and of the lists it
// has read: which areas the area list names, and for each list the first line
// of every word a sent file's name can be. A lookup then asks the file system
// only whether each file is still the one it read (one look at its state), and
// reads again only what changed since.
//
// Everything kept is tied to the identity its file had when it was read
// (FileIdentity): a file with another identity is read afresh, exactly as a
// lookup that keeps nothing would read it.
#ifndef ZANDREL_FILELIST_LIST_INDEX_H_
#define ZANDREL_FILELIST_LIST_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/short_text.h"
#include "platform/file_system.h"

// The key of a list line's first word (blanks and tabs before it skipped; a
// blank or a tab ends it), upper-cased as names are compared. False when the
// word holds a character no cleaned name holds ("MY(1).ZIP"): no name can be
// that word, and it needs no key.
bool KeyOfLine(std::string_view line, uint32_t& key);
// The key of a name; false when the name holds a character no cleaned name
// holds, so that no key can stand for it.
bool KeyOfName(const ShortText& name, uint32_t& key);
// The key of a word already upper-cased.
uint32_t KeyOfWord(std::string_view upper_word);

// One list, as far as it has been read from its start: how many lines, where
// the next one starts, and the first of its lines for each key. Different
// words may share a key: a line found by its key must still be read and
// compared.
class ListIndex {
 public:
  struct Line {
    uint32_t number = 0;  // counted from 1
    uint64_t offset = 0;  // where the line starts in the file
  };

  explicit ListIndex(const FileIdentity& read_as) : read_as_(read_as) {}

  // The list's identity when it was read.
  const FileIdentity& read_as() const { return read_as_; }
  uint32_t lines_read() const { return lines_read_; }
  uint64_t next_offset() const { return next_offset_; }
  // True when the list was read to its end.
  bool complete() const { return complete_; }

  // Notes the next line of the list, which starts at `offset` (its first 255
  // characters, as a lookup reads them). False when the list is too large to
  // be kept (a line starting 4 GiB or more into it): the index is then to be
  // dropped.
  bool Add(std::string_view line, uint64_t offset);
  // The reading stopped where the next line starts; `at_end` when the list
  // ended there.
  void Stop(uint64_t next_offset, bool at_end);

  // The first line read so far whose key is `key`; false when none is.
  bool Find(uint32_t key, Line& line) const;

  // The memory the index holds.
  size_t Bytes() const;

 private:
  struct Entry {
    uint32_t key;
    uint32_t number;
    uint32_t offset;
  };

  FileIdentity read_as_;
  std::vector<Entry> sorted_;  // by key, one entry per key: its first line
  std::vector<Entry> added_;   // since the last Stop, in the order of the lines
  uint32_t lines_read_ = 0;
  uint64_t next_offset_ = 0;
  bool complete_ = false;
};

// The area list as far as it has been read: the area of each line.
struct AreaListMemo {
  bool known = false;  // read_as is the identity it was last read in
  bool kept = false;   // its areas are kept; false when they do not fit the budget
  FileIdentity read_as;
  std::vector<std::string> areas;  // each with its trailing backslash
  uint64_t next_offset = 0;        // where the next unread line starts
  bool complete = false;
};

// Everything a run keeps between its lookups, within a budget of memory.
//
// The lists that every lookup has to pass are those nearest the top of the
// area list, so those are the ones worth keeping: past the budget, the lists
// met furthest down the area list are forgotten, and not indexed again
// (until the area list changes); they are read at each lookup as before.
class LookupMemory {
 public:
  // A board of 1,000 areas of 5,000 entries fits: 12 bytes a line, 57 MiB.
  static constexpr size_t kDefaultBudget = size_t{64} << 20;

  explicit LookupMemory(size_t budget = kDefaultBudget) : budget_(budget) {}
  LookupMemory(const LookupMemory&) = delete;
  LookupMemory& operator=(const LookupMemory&) = delete;

  const AreaListMemo& area_list() const { return area_list_; }
  // Starts the area list afresh, as read in `read_as`. The areas may have
  // moved: lists left out for want of room may be kept again, and lists no
  // lookup meets any more are the first to go.
  void StartAreaList(const FileIdentity& read_as);
  // Adds the area of the next line, after which the area list goes on at
  // `next_offset`. False when the areas kept would take more than half the
  // budget: they are then let go, and the area list is read at each lookup
  // for as long as its identity stays.
  bool AddArea(std::string_view area, uint64_t next_offset);
  // The area list was read to its end.
  void EndAreaList() { area_list_.complete = true; }

  // The index of the list at `path`, or null. `rank`, the area's place in
  // the area list, tells how many lookups pass the list. The index stays
  // valid until the next call that starts, forgets or fits one.
  ListIndex* Index(std::string_view path, uint32_t rank);
  // False for a list left out for want of room.
  bool MayIndex(std::string_view path) const;
  // A new, empty index for the list at `path`, replacing any other.
  ListIndex& StartIndex(std::string_view path, const FileIdentity& read_as, uint32_t rank);
  void Forget(std::string_view path);
  // After the index of `path` grew (also while it is being read): while more
  // memory is held than the budget allows, the list met furthest down the
  // area list is forgotten and left out. False when that list was `path`.
  bool Fit(std::string_view path);

  size_t Bytes() const;
  size_t budget() const { return budget_; }

 private:
  // Looks paths up as views, without making a string of each.
  struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
  };
  struct Kept {
    ListIndex index;
    uint32_t rank;
    size_t counted;  // its bytes as last counted in lists_bytes_
  };

  size_t budget_;
  AreaListMemo area_list_;
  size_t area_list_bytes_ = 0;
  size_t lists_bytes_ = 0;
  size_t left_out_bytes_ = 0;
  using Lists = std::unordered_map<std::string, Kept, PathHash, std::equal_to<>>;

  void LeaveOut(Lists::iterator list);

  Lists lists_;
  std::unordered_set<std::string, PathHash, std::equal_to<>> left_out_;
};

#endif  // ZANDREL_FILELIST_LIST_INDEX_H_
