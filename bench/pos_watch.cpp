// Loaded into a program run with LD_PRELOAD, tells the largest size the
// progress record (zdlast.pos) had during the run, exactly, and how often it
// was stored, with no change to the program and no sampling.
//
// The program replaces the record whole: it writes a scratch file beside it
// and renames that over zdlast.pos. So every size the record ever has is the
// size of a file renamed onto it, and this library wraps rename(),
// renameat() and renameat2(): before a rename onto a file of that name it
// takes the size of the file being renamed, and after one that succeeded it
// writes the report. A record written some other way (in place, say) would
// not be seen; the harness checks that the record left after the run has
// the size of the last one seen here, and calls the figure unknown if not.
//
//   ZANDREL_BENCH_POS_REPORT=FILE   where the report goes (nothing is watched
//                                   without it): one line,
//                                   "stores=K peak_bytes=P last_bytes=L",
//                                   rewritten after every store, so a run
//                                   killed midway leaves what it got to.
//   ZANDREL_BENCH_POS_NAME=NAME     the file name watched (default zdlast.pos;
//                                   compared without regard to case)
//
// Only the program's own calls are seen; a rename made inside the C library
// itself is not, and the program makes none of its record there.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int report_fd = -1;
const char* watched = "zdlast.pos";
uint64_t stores = 0;
uint64_t peak_bytes = 0;
uint64_t last_bytes = 0;

__attribute__((constructor)) void Start() {
  const char* report = std::getenv("ZANDREL_BENCH_POS_REPORT");
  if (!report || !*report) return;
  if (const char* name = std::getenv("ZANDREL_BENCH_POS_NAME"); name && *name) watched = name;
  report_fd = open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // A report with no store in it tells "never stored", which differs from
  // "not watched" (no report at all).
  if (report_fd >= 0) {
    static const char kNone[] = "stores=0 peak_bytes=0 last_bytes=0\n";
    if (pwrite(report_fd, kNone, sizeof kNone - 1, 0) < 0) report_fd = -1;
  }
}

bool Watched(const char* to) {
  if (report_fd < 0 || !to) return false;
  const char* slash = std::strrchr(to, '/');
  return strcasecmp(slash ? slash + 1 : to, watched) == 0;
}

// The size of the file about to be renamed, or -1.
int64_t SizeOf(int dir, const char* from) {
  struct stat facts;
  if (fstatat(dir, from, &facts, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  return static_cast<int64_t>(facts.st_size);
}

void Stored(int64_t size) {
  if (size < 0) return;
  ++stores;
  last_bytes = static_cast<uint64_t>(size);
  if (last_bytes > peak_bytes) peak_bytes = last_bytes;
  // Fixed width, so that each line covers the one before it whole.
  char line[96];
  const int n = snprintf(line, sizeof line, "stores=%-12llu peak_bytes=%-14llu last_bytes=%-14llu\n",
                         static_cast<unsigned long long>(stores), static_cast<unsigned long long>(peak_bytes),
                         static_cast<unsigned long long>(last_bytes));
  if (n > 0 && pwrite(report_fd, line, static_cast<size_t>(n), 0) < 0) {
    // A report that cannot be written is missing its last store; the
    // harness then finds the record's size differs from the last one told.
  }
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) noexcept {
  static auto next = Next<int (*)(const char*, const char*)>("rename");
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  if (!Watched(to)) return next(from, to);
  const int64_t size = SizeOf(AT_FDCWD, from);
  const int result = next(from, to);
  const int saved = errno;
  if (result == 0) Stored(size);
  errno = saved;
  return result;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
  static auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  if (!Watched(to)) return next(from_dir, from, to_dir, to);
  const int64_t size = SizeOf(from_dir, from);
  const int result = next(from_dir, from, to_dir, to);
  const int saved = errno;
  if (result == 0) Stored(size);
  errno = saved;
  return result;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) noexcept {
  static auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  if (!Watched(to)) return next(from_dir, from, to_dir, to, flags);
  const int64_t size = SizeOf(from_dir, from);
  const int result = next(from_dir, from, to_dir, to, flags);
  const int saved = errno;
  if (result == 0) Stored(size);
  errno = saved;
  return result;
}

}  // extern "C"
