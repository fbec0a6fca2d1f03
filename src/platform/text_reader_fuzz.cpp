// libFuzzer target: the text reader on any bytes, once as the log and the
// settings are read (lines cut to 255 characters) and once as a list is copied
// (heads of up to 255 characters and the rest carried whole). Both must match
// a plain reading of the bytes. A quarter of the inputs come after one long
// line that ends near the end of the reader's first buffer, so that their
// lines and line ends straddle a refill.
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/short_text.h"
#include "platform/file_system.h"
#include "platform/text_reader.h"
#include "platform/text_writer.h"
#include "support/fuzz_scratch.h"

namespace {

constexpr size_t kReaderBuffer = 256 * 1024;

// Whole lines and how each ended: CR LF, CR or LF alone ends a line, Ctrl-Z
// ends the file.
void AppendFullLines(std::string_view text, std::vector<std::string_view>& lines, std::vector<LineEnd>& ends) {
  text = text.substr(0, text.find('\x1A'));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t stop = text.find_first_of("\r\n", pos);
    lines.push_back(text.substr(pos, stop == std::string_view::npos ? std::string_view::npos : stop - pos));
    if (stop == std::string_view::npos) {
      ends.push_back(LineEnd::kNone);
      break;
    }
    pos = stop + 1;
    if (text[stop] == '\n') {
      ends.push_back(LineEnd::kLF);
    } else if (pos < text.size() && text[pos] == '\n') {
      ends.push_back(LineEnd::kCRLF);
      ++pos;
    } else {
      ends.push_back(LineEnd::kCR);
    }
  }
}

// Large buffers are kept across inputs: allocating them afresh under the
// sanitizers costs more than the reading itself.
const std::string& LongLine() {
  static const std::string line(kReaderBuffer, 'x');
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  bool straddle = (data[0] & 3) == 0;
  size_t offset = (static_cast<size_t>(data[1]) << 8 | data[2]) % 1024;
  std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::filesystem::path in_path = fuzz::ScratchDir() / "in.txt";
  const std::filesystem::path out_path = fuzz::ScratchDir() / "out.txt";

  std::vector<std::string_view> want;
  std::vector<LineEnd> want_ends;
  {
    std::ofstream in(in_path, std::ios::binary | std::ios::trunc);
    if (straddle) {
      std::string_view filler = std::string_view(LongLine()).substr(0, kReaderBuffer - offset - 2);
      in.write(filler.data(), static_cast<std::streamsize>(filler.size()));
      in.write("\r\n", 2);
      want.push_back(filler);
      want_ends.push_back(LineEnd::kCRLF);
    }
    in.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  AppendFullLines(bytes, want, want_ends);
  ShortText in_name(in_path.string()), out_name(out_path.string());

  static std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());
  static TextReader reader;
  static TextWriter copy;
  FUZZ_CHECK(reader.Open(*files, in_name).ok());
  size_t count = 0;
  for (;; ++count) {
    bool at_end = false;
    FUZZ_CHECK(reader.AtEnd(at_end).ok());
    if (at_end) break;
    ShortText line;
    FUZZ_CHECK(reader.ReadLine(line).ok());
    FUZZ_CHECK(count < want.size());
    FUZZ_CHECK(line.length <= ShortText::kMax);
    FUZZ_CHECK(line.View() == want[count].substr(0, ShortText::kMax));
    FUZZ_CHECK(reader.LastLineEnd() == want_ends[count]);
  }
  FUZZ_CHECK(count == want.size());
  FUZZ_CHECK(reader.Close().ok());

  FUZZ_CHECK(copy.Create(*files, out_name).ok());
  FUZZ_CHECK(reader.Open(*files, in_name).ok());
  for (count = 0;; ++count) {
    bool at_end = false;
    FUZZ_CHECK(reader.AtEnd(at_end).ok());
    if (at_end) break;
    ShortText head;
    bool more = false;
    FUZZ_CHECK(reader.ReadLineHead(head, more).ok());
    FUZZ_CHECK(count < want.size());
    FUZZ_CHECK(head.View() == want[count].substr(0, ShortText::kMax));
    FUZZ_CHECK(more == (want[count].size() > ShortText::kMax));
    FUZZ_CHECK(copy.Write(head.View()).ok());
    if (more) FUZZ_CHECK(reader.CopyRestOfLine(copy).ok());
    FUZZ_CHECK(reader.LastLineEnd() == want_ends[count]);
    FUZZ_CHECK(copy.WriteLineEnd().ok());
  }
  FUZZ_CHECK(count == want.size());
  FUZZ_CHECK(reader.Close().ok());
  FUZZ_CHECK(copy.Close().ok());

  // The copy holds every line whole, each ended by CR LF.
  static std::string copied;
  std::ifstream out(out_path, std::ios::binary | std::ios::ate);
  copied.resize(static_cast<size_t>(out.tellg()));
  out.seekg(0);
  out.read(copied.data(), static_cast<std::streamsize>(copied.size()));
  std::string_view rest(copied);
  for (std::string_view line : want) {
    FUZZ_CHECK(rest.substr(0, line.size()) == line);
    rest.remove_prefix(line.size());
    FUZZ_CHECK(rest.substr(0, 2) == "\r\n");
    rest.remove_prefix(2);
  }
  FUZZ_CHECK(rest.empty());
  return 0;
}
