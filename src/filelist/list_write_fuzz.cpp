// libFuzzer target: a list of any bytes with one of its lines raised, the
// first byte of the input choosing which. The list must then hold every byte
// it held, but for the raised line's first 255 characters, which are the
// line as BumpCounter built it (written in place when as long as before,
// else through a copy), and no files.bak may be left. The journal the raise
// was written behind must tell the next run exactly that: settled on the old
// list it writes the same raise, on the new one nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filelist/list_commit.h"
#include "filelist/settle_writes.h"
#include "filelist/staged_list.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "support/captured_events.h"
#include "support/fuzz_scratch.h"
#include "support/recording_journal.h"

namespace {

// Where each line starts, as a text reader reads the list: CR LF, CR or LF
// ends a line, and Ctrl-Z the list.
std::vector<size_t> LineStarts(const std::string& bytes) {
  size_t end = bytes.find('\x1A');
  if (end == std::string::npos) end = bytes.size();
  std::vector<size_t> starts;
  for (size_t pos = 0; pos < end;) {
    starts.push_back(pos);
    size_t stop = bytes.find_first_of("\r\n", pos);
    if (stop == std::string::npos || stop >= end) break;
    pos = stop + 1;
    if (bytes[stop] == '\r' && pos < end && bytes[pos] == '\n') ++pos;
  }
  return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<size_t> starts = LineStarts(bytes);
  if (starts.empty()) return 0;
  size_t start = starts[data[0] % starts.size()];
  size_t stop = bytes.find_first_of("\r\n\x1A", start);
  if (stop == std::string::npos) stop = bytes.size();
  std::string head = bytes.substr(start, std::min<size_t>(stop - start, ShortText::kMax));

  static const std::filesystem::path area = fuzz::ScratchDir() / "AREA";
  std::filesystem::create_directories(area);
  fuzz::WriteFile(area / "files.bbs", bytes);
  const ShortText counter_template("[00]");
  StagedLine line;
  line.offset = start;
  line.old_head.Assign(head);
  line.name = ShortText("X");
  line.raises = 1 + data[0] % 3;
  if (!RaiseStagedLine(counter_template, line)) return 0;
  const std::string want = bytes.substr(0, start) + line.new_head + bytes.substr(start + head.size());

  // The program hands the file layer DOS paths.
  std::string list_path = HostPathToDos(area.string() + "/files.bbs");
  static std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());
  StagedList list;
  bool busy = false;
  FUZZ_CHECK(LockList(*files, list_path, true, list, busy).ok() && !busy);
  list.lines.push_back(line);
  std::vector<StagedList*> lists = {&list};
  RecordingJournal journal;
  CapturedEvents events;
  std::vector<RetiredList> retired;
  uint32_t raised = 0;
  FUZZ_CHECK(ListCommit(*files, counter_template, journal, events).Run(lists, raised, retired).ok());
  list.locked.reset();
  retired.clear();
  FUZZ_CHECK(raised == line.raises);
  FUZZ_CHECK(fuzz::ReadFile(area / "files.bbs") == want);
  FUZZ_CHECK(!std::filesystem::exists(area / "files.bak"));
  FUZZ_CHECK(journal.stored.size() == 1 && journal.forgotten == 1);

  RecordingJournal next;
  FUZZ_CHECK(SettleWrites(*files, counter_template, journal.stored[0], next, events).ok());
  FUZZ_CHECK(fuzz::ReadFile(area / "files.bbs") == want);
  FUZZ_CHECK(next.stored.empty());
  fuzz::WriteFile(area / "files.bbs", bytes);
  FUZZ_CHECK(SettleWrites(*files, counter_template, journal.stored[0], next, events).ok());
  FUZZ_CHECK(fuzz::ReadFile(area / "files.bbs") == want);
  FUZZ_CHECK(events.notes.empty());
  return 0;
}
