#include "filelist/settle_writes.h"

#include <algorithm>
#include <map>
#include <string>

#include "base/failure_places.h"
#include "filelist/area_search.h"
#include "filelist/counter_field.h"
#include "filelist/list_commit.h"
#include "filelist/staged_list.h"
#include "platform/host_facts.h"
#include "platform/text_reader.h"

namespace {

// The journal while one list is settled: the writes of the lists still to be
// settled as the last run left them, with this list's as they are to be made
// now.
class ListJournal : public WriteJournal {
 public:
  ListJournal(WriteJournal& journal, std::vector<ListWrite> others) : journal_(journal), others_(std::move(others)) {}
  Status BeforeWrites(const std::vector<ListWrite>& writes) override {
    std::vector<ListWrite> all = others_;
    all.insert(all.end(), writes.begin(), writes.end());
    return journal_.BeforeWrites(all);
  }
  // The other lists' writes are not settled yet.
  Status AfterWrites() override { return Status(); }

 private:
  WriteJournal& journal_;
  std::vector<ListWrite> others_;
};

bool Holds(const std::string& bytes, const std::string& want) {
  return bytes.size() >= want.size() && bytes.compare(0, want.size(), want) == 0;
}

// What a write cut short may leave: at each place the old byte or the new.
bool OldOrCut(const std::string& bytes, const ListWrite& write) {
  if (bytes.size() < write.new_bytes.size() || write.old_bytes.size() != write.new_bytes.size()) return false;
  for (size_t i = 0; i < write.new_bytes.size(); ++i) {
    if (bytes[i] != write.old_bytes[i] && bytes[i] != write.new_bytes[i]) return false;
  }
  return true;
}

StagedLine LineOf(const ListWrite& write, std::string_view head) {
  StagedLine line;
  line.offset = write.offset;
  line.old_head.Assign(head);
  line.name = write.name;
  line.raises = write.raises;
  line.new_head = write.new_bytes;
  line.counter = write.counter;
  return line;
}

class ListSettler {
 public:
  ListSettler(FileSystem& files, const ShortText& counter_template, CountEvents& events)
      : files_(files), counter_template_(counter_template), events_(events) {}

  Status Settle(const std::vector<ListWrite>& writes, WriteJournal& journal);

 private:
  Status Classify(const std::vector<ListWrite>& writes);
  Status ClassifyCopied(const std::vector<ListWrite>& writes);
  Status Read(uint64_t offset, size_t n, std::string& bytes) {
    if (Status s = ReadListBytes(*list_.locked, offset, n, bytes); !s.ok()) return s.At(kSettleWrites);
    return Status();
  }
  Status Judge(const ListWrite& write);
  void Note(const ListWrite& write, const std::string& what) { events_.Note(ShownPath(write.path) + ": " + what); }

  FileSystem& files_;
  const ShortText& counter_template_;
  CountEvents& events_;
  StagedList list_;
};

Status ListSettler::Settle(const std::vector<ListWrite>& writes, WriteJournal& journal) {
  const ListWrite& first = writes.front();
  if (!FileExists(files_, first.path)) {
    uint32_t sends = 0;
    for (const ListWrite& write : writes) sends += write.raises;
    Note(first, "the list is gone, so the raises the last run was writing into it cannot be finished: " +
                    std::to_string(sends) + (sends == 1 ? " send" : " sends") + " not counted");
    return Status();
  }
  bool busy = false;
  if (Status s = LockList(files_, first.path, true, list_, busy); !s.ok()) return s;
  if (Status s = Classify(writes); !s.ok()) return s;
  if (list_.lines.empty()) return Status();
  std::vector<StagedList*> lists = {&list_};
  std::vector<RetiredList> retired;
  uint32_t raised = 0;
  ListCommit commit(files_, counter_template_, journal, events_);
  return commit.Run(lists, raised, retired);
}

Status ListSettler::Classify(const std::vector<ListWrite>& writes) {
  if (writes.front().copied) return ClassifyCopied(writes);
  for (const ListWrite& write : writes) {
    std::string bytes;
    if (Status s = Read(write.offset, write.new_bytes.size(), bytes); !s.ok()) return s;
    if (Holds(bytes, write.new_bytes)) continue;
    if (OldOrCut(bytes, write)) {
      list_.lines.push_back(LineOf(write, bytes));
    } else if (Status s = Judge(write); !s.ok()) {
      return s;
    }
  }
  return Status();
}

// A list copied over holds all its new lines (the copy went in) or all its
// old ones (it did not); the new lines stand further on by what the lines
// before them grew.
Status ListSettler::ClassifyCopied(const std::vector<ListWrite>& writes) {
  std::vector<ListWrite> sorted = writes;
  std::sort(sorted.begin(), sorted.end(), [](const ListWrite& a, const ListWrite& b) { return a.offset < b.offset; });
  bool all_new = true, all_old = true;
  int64_t shift = 0;
  for (const ListWrite& write : sorted) {
    std::string bytes;
    if (Status s = Read(write.offset + shift, write.new_bytes.size(), bytes); !s.ok()) return s;
    all_new = all_new && Holds(bytes, write.new_bytes);
    if (Status s = Read(write.offset, write.old_bytes.size(), bytes); !s.ok()) return s;
    all_old = all_old && Holds(bytes, write.old_bytes);
    shift += static_cast<int64_t>(write.new_bytes.size()) - static_cast<int64_t>(write.old_bytes.size());
  }
  // An old line may begin the new one ("FOO.ZIP" raised to "FOO.ZIP      [01] "):
  // the new lines are looked for first.
  if (all_new) return Status();
  if (all_old) {
    for (const ListWrite& write : sorted) list_.lines.push_back(LineOf(write, write.old_bytes));
    return Status();
  }
  for (const ListWrite& write : sorted) {
    if (Status s = Judge(write); !s.ok()) return s;
  }
  return Status();
}

// The list changed since the last run began writing into it, by someone
// else: the line is found by its name, and what its counter says decides.
Status ListSettler::Judge(const ListWrite& write) {
  TextReader reader;
  if (Status s = reader.OpenOn(*list_.locked); !s.ok()) return s.At(kSettleWrites);
  uint32_t number = 0;
  ShortText head;
  uint64_t offset = 0;
  if (Status s = FindListedLine(reader, write.name, number, head, &offset); !s.ok()) return s.At(kSettleWrites);
  reader.Close().IgnoreError();  // read through the locked list, which stays open
  BumpedLine bumped;
  if (number == 0 || !BumpCounter(counter_template_, head, bumped)) {
    Note(write, std::string(write.name.View()) +
                    " is no longer listed as the last run left it, and its raise cannot be finished: " +
                    std::to_string(write.raises) + (write.raises == 1 ? " send" : " sends") + " not counted");
    return Status();
  }
  int64_t now = static_cast<int64_t>(bumped.value) - 1;
  if (now >= write.counter) return Status();
  StagedLine line;
  line.offset = offset;
  line.old_head = head;
  line.name = write.name;
  line.raises = static_cast<uint32_t>(std::min<int64_t>(write.raises, write.counter - now));
  if (!RaiseStagedLine(counter_template_, line)) return Status();
  Note(write, "the list changed since the last run began raising " + std::string(write.name.View()) +
                  ", so its counter was raised by what it lacked");
  list_.lines.push_back(line);
  return Status();
}

}  // namespace

Status SettleWrites(FileSystem& files, const ShortText& counter_template, const std::vector<ListWrite>& writes,
                    WriteJournal& journal, CountEvents& events) {
  if (writes.empty()) return Status();
  // One list at a time, in the order the journal names them.
  std::vector<std::vector<ListWrite>> groups;
  std::map<std::string, size_t> group_of;
  for (const ListWrite& write : writes) {
    auto [it, added] = group_of.emplace(write.path, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(write);
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    std::vector<ListWrite> others;
    for (size_t j = i + 1; j < groups.size(); ++j) others.insert(others.end(), groups[j].begin(), groups[j].end());
    ListJournal journal_now(journal, std::move(others));
    ListSettler settler(files, counter_template, events);
    if (Status s = settler.Settle(groups[i], journal_now); !s.ok()) return s;
  }
  return journal.AfterWrites();
}
