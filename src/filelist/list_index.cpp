#include "filelist/list_index.h"

#include <algorithm>
#include <limits>

#include "textutil/text_ops.h"

namespace {

// What a kept list costs besides its index: its path, the map's node.
constexpr size_t kPerList = 96;

// The rank of a list no lookup has met since the area list changed.
constexpr uint32_t kUnranked = std::numeric_limits<uint32_t>::max();

// FNV-1a, then a final mix so that names differing only in their last
// characters spread over all the bits.
uint32_t AddToKey(uint32_t key, char c) { return (key ^ static_cast<unsigned char>(c)) * 16777619u; }

uint32_t FinishKey(uint32_t key) {
  key ^= key >> 16;
  key *= 0x85ebca6bu;
  key ^= key >> 13;
  key *= 0xc2b2ae35u;
  key ^= key >> 16;
  return key;
}

constexpr uint32_t kKeyStart = 2166136261u;

}  // namespace

uint32_t KeyOfWord(std::string_view upper_word) {
  uint32_t key = kKeyStart;
  for (char c : upper_word) key = AddToKey(key, c);
  return FinishKey(key);
}

// The word ListsName compares: blanks and tabs skipped, up to the next one.
bool KeyOfLine(std::string_view line, uint32_t& key) {
  size_t pos = 0;
  while (pos < line.size() && kBlankOrTab.Has(line[pos])) ++pos;
  uint32_t k = kKeyStart;
  for (; pos < line.size() && !kBlankOrTab.Has(line[pos]); ++pos) {
    char upper = UpperChar(line[pos]);
    if (!kNameChars.Has(upper)) return false;
    k = AddToKey(k, upper);
  }
  key = FinishKey(k);
  return true;
}

bool KeyOfName(const ShortText& name, uint32_t& key) {
  for (char c : name.View()) {
    if (!kNameChars.Has(c)) return false;
  }
  key = KeyOfWord(name.View());
  return true;
}

bool ListIndex::Add(std::string_view line, uint64_t offset) {
  ++lines_read_;
  if (offset > std::numeric_limits<uint32_t>::max()) return false;
  uint32_t key = 0;
  if (KeyOfLine(line, key)) added_.push_back(Entry{key, lines_read_, static_cast<uint32_t>(offset)});
  return true;
}

void ListIndex::Stop(uint64_t next_offset, bool at_end) {
  next_offset_ = next_offset;
  complete_ = at_end;
  if (added_.empty()) return;
  // Each key's first line first; every line already sorted came before every
  // line added.
  std::sort(added_.begin(), added_.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key || (a.key == b.key && a.number < b.number); });
  std::vector<Entry> merged;
  merged.reserve(sorted_.size() + added_.size());
  auto old = sorted_.begin(), fresh = added_.begin();
  while (old != sorted_.end() || fresh != added_.end()) {
    bool take_old = fresh == added_.end() || (old != sorted_.end() && old->key <= fresh->key);
    const Entry& next = take_old ? *old++ : *fresh++;
    if (merged.empty() || merged.back().key != next.key) merged.push_back(next);
  }
  merged.shrink_to_fit();
  sorted_.swap(merged);
  std::vector<Entry>().swap(added_);
}

bool ListIndex::Find(uint32_t key, Line& line) const {
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), key, [](const Entry& e, uint32_t k) { return e.key < k; });
  if (it == sorted_.end() || it->key != key) {
    it = std::find_if(added_.begin(), added_.end(), [key](const Entry& e) { return e.key == key; });
    if (it == added_.end()) return false;
  }
  line.number = it->number;
  line.offset = it->offset;
  return true;
}

size_t ListIndex::Bytes() const { return sizeof(ListIndex) + (sorted_.capacity() + added_.capacity()) * sizeof(Entry); }

void LookupMemory::StartAreaList(const FileIdentity& read_as) {
  area_list_ = AreaListMemo();
  area_list_.known = true;
  area_list_.kept = true;
  area_list_.read_as = read_as;
  area_list_bytes_ = 0;
  left_out_.clear();
  left_out_bytes_ = 0;
  // Lists the new area list no longer names are the first to go; the others
  // get their places back as lookups pass them.
  for (auto& [path, kept] : lists_) kept.rank = kUnranked;
}

bool LookupMemory::AddArea(std::string_view area, uint64_t next_offset) {
  if (!area_list_.kept) return false;
  area_list_bytes_ += sizeof(std::string) + area.size();
  if (area_list_bytes_ > budget_ / 2) {
    area_list_.kept = false;
    std::vector<std::string>().swap(area_list_.areas);
    area_list_bytes_ = 0;
    return false;
  }
  area_list_.areas.emplace_back(area);
  area_list_.next_offset = next_offset;
  return true;
}

ListIndex* LookupMemory::Index(std::string_view path, uint32_t rank) {
  auto it = lists_.find(path);
  if (it == lists_.end()) return nullptr;
  it->second.rank = rank;
  return &it->second.index;
}

bool LookupMemory::MayIndex(std::string_view path) const { return left_out_.find(path) == left_out_.end(); }

ListIndex& LookupMemory::StartIndex(std::string_view path, const FileIdentity& read_as, uint32_t rank) {
  Forget(path);
  auto [it, added] = lists_.emplace(std::string(path), Kept{ListIndex(read_as), rank, 0});
  it->second.counted = kPerList + path.size() + it->second.index.Bytes();
  lists_bytes_ += it->second.counted;
  return it->second.index;
}

void LookupMemory::Forget(std::string_view path) {
  auto it = lists_.find(path);
  if (it == lists_.end()) return;
  lists_bytes_ -= it->second.counted;
  lists_.erase(it);
}

bool LookupMemory::Fit(std::string_view path) {
  auto grown = lists_.find(path);
  if (grown == lists_.end()) return false;
  size_t now = kPerList + path.size() + grown->second.index.Bytes();
  lists_bytes_ = lists_bytes_ - grown->second.counted + now;
  grown->second.counted = now;
  // A list the budget cannot hold even alone costs no other its place.
  if (now > budget_) LeaveOut(grown);
  while (Bytes() > budget_ && !lists_.empty()) {
    LeaveOut(std::max_element(lists_.begin(), lists_.end(),
                              [](const auto& a, const auto& b) { return a.second.rank < b.second.rank; }));
  }
  return lists_.find(path) != lists_.end();
}

void LookupMemory::LeaveOut(Lists::iterator list) {
  // The names of lists left out count too: past a share of the budget they
  // are let go, and their lists may be indexed (and left out) again.
  if (left_out_bytes_ > budget_ / 4) {
    left_out_.clear();
    left_out_bytes_ = 0;
  }
  left_out_bytes_ += kPerList + list->first.size();
  left_out_.insert(list->first);
  lists_bytes_ -= list->second.counted;
  lists_.erase(list);
}

size_t LookupMemory::Bytes() const { return area_list_bytes_ + lists_bytes_ + left_out_bytes_; }
