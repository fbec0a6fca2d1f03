#include <errno.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/break_flag.h"
#include "platform/dos_path.h"
#include "platform/host_text.h"
#include "platform/process.h"

namespace {

// What a signal handler may touch: the one flag it sets, lock-free.
std::atomic<bool> break_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void OnBreak(int) { break_requested.store(true, std::memory_order_relaxed); }

bool IsExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Where the program file is: Linux says so in /proc; elsewhere the name it was
// started under leads to it, through PATH when it holds no slash.
bool ExecutablePath(const std::string& argv0, std::string& program) {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    program.assign(buffer, static_cast<size_t>(n));
    return true;
  }
  std::string found;
  if (argv0.find('/') != std::string::npos) {
    found = argv0;
  } else if (const char* search = getenv("PATH")) {
    std::string dirs = search;
    for (size_t start = 0; start <= dirs.size();) {
      size_t colon = dirs.find(':', start);
      std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      std::string candidate = (dir.empty() ? "." : dir) + "/" + argv0;
      if (IsExecutable(candidate)) {
        found = candidate;
        break;
      }
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  if (found.empty() || !realpath(found.c_str(), buffer)) return false;
  program = buffer;
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // a full disk, a closed pipe: nowhere left to write to
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

class PosixProcess : public Process {
 public:
  explicit PosixProcess(const char* argv0) : argv0_(argv0 ? argv0 : "") {}

  bool WriteStdoutLine(std::string_view text) override { return WriteAll(STDOUT_FILENO, ShownBytes(text) + "\n"); }
  void WriteStderrLine(std::string_view text) override { WriteAll(STDERR_FILENO, ShownBytes(text) + "\n"); }
  bool WriteStdout(std::string_view bytes) override { return WriteAll(STDOUT_FILENO, bytes); }

  std::string_view LineEnd() const override { return "\n"; }

  bool StdoutIsTerminal() override { return isatty(STDOUT_FILENO) == 1; }
  bool StdinIsTerminal() override { return isatty(STDIN_FILENO) == 1; }
  std::string_view EndOfInputKeys() const override { return "Ctrl-D at the start of a line"; }

  const char* GetEnv(const char* name) override { return getenv(name); }

  bool ProgramPath(std::string& path) override {
    std::string program;
    if (const char* home = getenv("ZANDREL_HOME"); home && *home) {
      program = home;
      if (program.back() != '/') program += '/';
      program += "zandrel";
    } else if (!ExecutablePath(argv0_, program)) {
      return false;
    }
    path = HostPathToDos(program);
    return true;
  }

  bool Privileged() override { return geteuid() == 0; }

  Status BecomeUser(uint64_t user, uint64_t group, std::string* name) override {
    uid_t uid = static_cast<uid_t>(user);
    struct passwd* entry = getpwuid(uid);
    gid_t gid = entry ? entry->pw_gid : static_cast<gid_t>(group);
    *name = entry ? entry->pw_name : std::to_string(user);
    // Groups first, while the powers to set them last; the user last of all.
    int failed = entry ? initgroups(entry->pw_name, gid) : setgroups(1, &gid);
    if (failed == 0) failed = setgid(gid);
    if (failed == 0) failed = setuid(uid);
    int err = errno;
    // Gone for good: the user may not become the superuser again.
    if (failed == 0 && (getuid() != uid || geteuid() != uid || getegid() != gid || setuid(0) == 0)) {
      failed = -1;
      err = EPERM;
    }
    if (failed != 0) {
      return Status::IoError(kAccessDenied, "switch to the user", *name, "", strerror(err));
    }
    return Status();
  }

  void StartBreakWatch() override {
    struct sigaction action = {};
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read blocked on a pipe returns so the break is seen.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe on standard output must not kill the run halfway.
    signal(SIGPIPE, SIG_IGN);
  }

  const std::atomic<bool>& BreakFlag() override { return break_requested; }

 private:
  std::string argv0_;
};

}  // namespace

bool HostBreakRequested() { return break_requested.load(std::memory_order_relaxed); }

std::unique_ptr<Process> NewHostProcess(const char* argv0) { return std::make_unique<PosixProcess>(argv0); }
