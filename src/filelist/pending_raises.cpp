#include "filelist/pending_raises.h"

#include <map>
#include <string>
#include <vector>

#include "filelist/area_search.h"
#include "filelist/counter_field.h"
#include "platform/file_system.h"
#include "platform/text_reader.h"

namespace {

// The counter of the first line of `path` that lists `name`, as BumpCounter
// reads it; false when there is none to read.
bool CounterNow(FileSystem& files, const ShortText& path, const ShortText& name, const ShortText& counter_template,
                int32_t& value) {
  TextReader list;
  if (!list.Open(files, path).ok()) return false;
  uint32_t number = 0;
  ShortText line;
  BumpedLine bumped;
  if (!FindListedLine(list, name, number, line).ok() || number == 0) return false;
  if (!BumpCounter(counter_template, line, bumped)) return false;
  value = bumped.value - 1;
  return true;
}

// Which raises of one list's chain of replaces (oldest first) reached it.
Status ResolveList(FileSystem& files, const SettingsRecord& settings, const ProgressRecord& record,
                   const std::vector<uint32_t>& chain, std::set<uint64_t>& done) {
  const ShortText& path = record.lists[chain.front()].path;
  FileIdentity now;
  bool exists = files.IdentifyFile(path, &now).ok();
  // The replaces of one list follow each other, each made from the one
  // before: holding a later one's identity means holding the earlier raises.
  int reached = -1;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (exists && now == record.lists[chain[i]].after) reached = static_cast<int>(i);
  }
  bool untouched = exists && now == record.lists[chain.front()].before;
  for (size_t i = 0; i < chain.size(); ++i) {
    for (const PendingRaise& raise : record.raises) {
      if (raise.list != chain[i]) continue;
      bool reached_list = static_cast<int>(i) <= reached;
      if (reached < 0 && !untouched) {
        // Changed since by someone else: the counter shows whether the raise
        // is in it.
        int32_t value = 0;
        reached_list = CounterNow(files, path, raise.name, settings.CounterTemplate, value) && value >= raise.counter;
      }
      if (reached_list) done.insert(raise.offset);
    }
  }
  return Status();
}

}  // namespace

Status ResolvePendingRaises(FileSystem& files, const SettingsRecord& settings, const ProgressRecord& record,
                            std::set<uint64_t>& done) {
  std::map<std::string, std::vector<uint32_t>> chains;
  for (uint32_t i = 0; i < record.lists.size(); ++i) chains[std::string(record.lists[i].path.View())].push_back(i);
  for (const auto& [path, chain] : chains) {
    if (Status s = ResolveList(files, settings, record, chain, done); !s.ok()) return s;
  }
  return Status();
}
