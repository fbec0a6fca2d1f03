// libFuzzer target: a list of any bytes rewritten with one of its lines
// raised. The new list must hold every other line byte for byte and whole,
// the raised line as BumpCounter built it followed by whatever stood after
// its first 255 characters, each line keeping its end (LF alone as LF, CR and
// CR LF as CR LF, none as the line before it or CR LF), and nothing after a
// Ctrl-Z; no files.bak may be left.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filelist/counter_field.h"
#include "filelist/list_rewrite.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "support/fuzz_scratch.h"

namespace {

struct Line {
  std::string text;
  std::string end;  // as the copy writes it
};

std::vector<Line> FullLines(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::vector<Line> lines;
  std::string end = "\r\n";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t stop = text.find_first_of("\r\n", pos);
    if (stop != std::string::npos) end = text[stop] == '\n' ? "\n" : "\r\n";
    lines.push_back({text.substr(pos, stop == std::string::npos ? std::string::npos : stop - pos), end});
    if (stop == std::string::npos) break;
    pos = stop + 1;
    if (text[stop] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<Line> lines = FullLines(bytes);
  if (lines.empty()) return 0;
  size_t raised = data[0] % lines.size();

  static const std::filesystem::path area = fuzz::ScratchDir() / "AREA";
  std::filesystem::create_directories(area);
  fuzz::WriteFile(area / "files.bbs", bytes);
  BumpedLine bumped;
  ShortText head(std::string_view(lines[raised].text).substr(0, ShortText::kMax));
  if (!BumpCounter(ShortText("[00]"), head, bumped)) return 0;

  // The program hands the rewrite DOS paths: the copy goes beside the list.
  ShortText list_path(HostPathToDos(area.string() + "/files.bbs"));
  static std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());
  std::unique_ptr<ReadableFile> locked;
  bool busy = false;
  FUZZ_CHECK(files->OpenLocked(list_path, true, &locked, &busy).ok());
  ShortText backup;
  FUZZ_CHECK(PrepareBackup(*files, list_path, backup).ok());
  RaisedCopy copy;
  std::vector<LineRaise> raises = {LineRaise{static_cast<uint32_t>(raised + 1), bumped}};
  FUZZ_CHECK(WriteRaisedCopy(*files, *locked, backup, list_path, raises, "", copy).ok());
  FUZZ_CHECK(!copy.ended_early && copy.owner_kept);
  FUZZ_CHECK(copy.bytes_read == bytes.size());
  FUZZ_CHECK(files->ReplaceFile(backup, list_path).ok());
  locked->Close();

  std::string want;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == raised) {
      want += std::string(bumped.name_column.View()) + std::string(bumped.counter.View()) + " " +
              std::string(bumped.description.View());
      if (lines[i].text.size() > ShortText::kMax) want += lines[i].text.substr(ShortText::kMax);
    } else {
      want += lines[i].text;
    }
    want += lines[i].end;
  }
  FUZZ_CHECK(fuzz::ReadFile(area / "files.bbs") == want);
  FUZZ_CHECK(!std::filesystem::exists(area / "files.bak"));
  return 0;
}
