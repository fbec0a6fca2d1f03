// The I/O floor of the counting run: only the file work that raising those
// counters cannot do without, and nothing else.
//
//   bench_iofloor REWRITES.LST
//
// REWRITES.LST names, one per line, the area directory whose files.bbs each
// counted download rewrites, in log order. For each line this reads that list
// whole, writes it to files.bak beside it, flushes files.bak to disk and
// renames it over files.bbs: the same safe replacement the program makes. No
// area list is read, no list is searched and no counter is changed, so the
// time of a run is the floor that the program's counting run is held against.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "bench_iofloor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void ReadWhole(const std::string& path, std::string& contents) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die(path);
  contents.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      Die(path);
    }
    contents.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
}

void WriteDurably(const std::string& path, const std::string& contents) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die(path);
  for (size_t done = 0; done < contents.size();) {
    const ssize_t put = write(fd, contents.data() + done, contents.size() - done);
    if (put < 0 && errno != EINTR) Die(path);
    if (put > 0) done += static_cast<size_t>(put);
  }
  if (fsync(fd) != 0) Die(path);
  if (close(fd) != 0) Die(path);
}

// The area directories, one per CR LF line.
std::vector<std::string> ReadSequence(const char* path) {
  std::string text;
  ReadWhole(path, text);
  std::vector<std::string> areas;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) areas.push_back(line);
    start = end + 1;
  }
  return areas;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_iofloor REWRITES.LST\n");
    return 2;
  }
  const std::vector<std::string> areas = ReadSequence(argv[1]);
  std::string contents;
  for (const std::string& area : areas) {
    const std::string list = area + "/files.bbs";
    const std::string copy = area + "/files.bak";
    ReadWhole(list, contents);
    WriteDurably(copy, contents);
    if (rename(copy.c_str(), list.c_str()) != 0) Die(copy);
  }
  std::printf("%zu lists rewritten\n", areas.size());
  return 0;
}
