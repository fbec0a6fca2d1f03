#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/break_flag.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace {

// errno to the DOS numbers the run reports. `fallback` is the number for
// failures DOS has no better word for: a read fault on reads, a write fault on
// writes.
int DosError(int err, int fallback) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:  // symbolic links that lead round in a loop: no path gets there
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case EBUSY:
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    default:
      return fallback;
  }
}

std::string UserName(uid_t uid) {
  struct passwd* entry = getpwuid(uid);
  return entry ? std::string(entry->pw_name) : std::to_string(uid);
}

// Who may write a file, for a person mending a refusal: its owner and mode,
// and who this run is; of its directory when the file is not there.
std::string AccessFacts(const std::string& host) {
  struct stat st;
  std::string what = "it";
  if (host.empty()) return "";
  if (lstat(host.c_str(), &st) != 0) {
    size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
    if (stat(dir.c_str(), &st) != 0) return "";
    what = "its directory";
  }
  char mode[8];
  snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "; " + what + " is owned by " + UserName(st.st_uid) + " with mode " + mode + ", and this run is " +
         UserName(geteuid()) + "'s";
}

// A relative path as a person finds it from anywhere: a run from cron starts
// in another directory than the one the sysop tries it from.
std::string Absolute(const std::string& host) {
  if (host.empty() || host[0] == '/') return host;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return host;
  std::string absolute = cwd;
  if (absolute.back() != '/') absolute += '/';
  return absolute + (host.compare(0, 2, "./") == 0 ? host.substr(2) : host);
}

// What the run reports of a failed system call: the DOS number for errno and
// the system's own words.
Status SystemError(int err, int fallback, const char* operation, std::string_view path, const std::string& host) {
  std::string reason = strerror(err);
  if (err == EACCES || err == EPERM) reason += AccessFacts(host);
  return Status::IoError(DosError(err, fallback), operation, path, Absolute(host), reason);
}

Status Refused(int code, const char* operation, std::string_view path, const std::string& host, std::string_view why) {
  return Status::IoError(code, operation, path, Absolute(host), why);
}

Status ReadOnly(const char* operation, std::string_view path, const std::string& host) {
  return Refused(kAccessDenied, operation, path, host, "it is read-only" + AccessFacts(host));
}

// DOS marks a file read-only with an attribute; here that is a clear owner
// write bit, tested by hand because root may write such a file anyway.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

int64_t ModifiedNanoseconds(const struct stat& st) {
#if defined(__APPLE__)
  return static_cast<int64_t>(st.st_mtimespec.tv_nsec);
#else
  return static_cast<int64_t>(st.st_mtim.tv_nsec);
#endif
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(st.st_dev);
  identity.inode = static_cast<uint64_t>(st.st_ino);
  identity.size = static_cast<uint64_t>(st.st_size);
  identity.modified_seconds = static_cast<int64_t>(st.st_mtime);
  identity.modified_nanoseconds = ModifiedNanoseconds(st);
  return identity;
}

// ---- DOS paths ---------------------------------------------------------------

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// DOS names are case-blind: a board kept under an emulator may hold FILES.BBS
// where the settings say files.bbs.
bool FindCaseBlind(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool hit = false;
  while (struct dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      hit = true;
      break;
    }
  }
  closedir(d);
  return hit;
}

// As ResolveDosPath. When the path names an existing file exactly as written,
// one system call settles it; `facts` then receives that file's status (links
// followed) and `have_facts` is set, so the caller need not ask again.
int Resolve(const DriveMap& drives, std::string_view dos_path, std::string& host_path, struct stat* facts,
            bool* have_facts) {
  if (have_facts) *have_facts = false;
  std::string path(dos_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string resolved;
  size_t pos = 0;
  bool on_drive = false;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    const std::string& root = drives.Root(path[0]);
    if (root.empty()) return kPathNotFound;
    resolved = root;
    // "C:FILES.BBS" is relative to the drive's current directory, which is its root here.
    if (resolved.back() != '/') resolved += '/';
    pos = 2;
    on_drive = true;
    while (pos < path.size() && path[pos] == '/') ++pos;
  } else if (!path.empty() && path[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  // Most paths name an existing file exactly as written: one system call
  // then settles it, and only the others are matched component by component.
  std::string exact = resolved + path.substr(pos);
  struct stat st;
  if (stat(exact.c_str(), &st) == 0) {
    host_path = exact;
    if (facts) *facts = st;
    if (have_facts) *have_facts = true;
    return 0;
  }
  // A drive mapped to a directory that is not there holds no path at all.
  if (on_drive && !IsDirectory(resolved)) return kPathNotFound;
  // A file to be made, or one under another case, mostly lies in a directory
  // named exactly: only its own name is then matched.
  size_t last_slash = path.rfind('/');
  if (last_slash != std::string::npos && last_slash >= pos) {
    std::string directory = resolved + path.substr(pos, last_slash + 1 - pos);
    if (IsDirectory(directory)) {
      resolved = directory;
      pos = last_slash + 1;
    }
  }
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    bool last = slash == std::string::npos;
    std::string name = path.substr(pos, last ? std::string::npos : slash - pos);
    if (!name.empty()) {
      std::string candidate = resolved + name;
      std::string found;
      if (!Exists(candidate) && name != "." && name != ".." && FindCaseBlind(resolved, name, found)) {
        candidate = resolved + found;
      }
      resolved = candidate;
      if (!last) {
        if (!IsDirectory(resolved)) return kPathNotFound;
        resolved += '/';
      }
    }
    if (last) break;
    pos = slash + 1;
  }
  host_path = resolved;
  return 0;
}

std::string ToDosForm(std::string_view host_path) {
  std::string result(host_path);
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

// ---- Files -------------------------------------------------------------------

Status CloseFd(int fd, int fallback, std::string_view path, const std::string& host) {
  if (close(fd) != 0 && errno != EINTR) return SystemError(errno, fallback, "close", path, host);
  return Status();
}

#if defined(__linux__)
// A lock wait is a blocking fcntl or flock, so the kernel queues the run
// among the board's nodes; a signal to this thread alone, every tick, lets it
// look at the clock and at a break. A tick that comes before the wait begins
// is followed by the next one, so no wake-up is lost, and neither is a break
// that came between the last look at it and the wait.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif
constexpr long kLockTickMillis = 100;

void OnLockTick(int) {}

class LockTicker {
 public:
  LockTicker() {
    static const bool installed = [] {
      struct sigaction action = {};
      action.sa_handler = OnLockTick;
      sigemptyset(&action.sa_mask);
      // No SA_RESTART: the tick must end the wait it interrupts.
      return sigaction(SIGRTMIN + 1, &action, nullptr) == 0;
    }();
    struct sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGRTMIN + 1;
    event.sigev_notify_thread_id = static_cast<pid_t>(syscall(SYS_gettid));
    armed_ = installed && timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    if (!armed_) return;
    struct itimerspec every = {};
    every.it_interval.tv_nsec = every.it_value.tv_nsec = kLockTickMillis * 1000000;
    timer_settime(timer_, 0, &every, nullptr);
  }
  ~LockTicker() {
    if (armed_) timer_delete(timer_);
  }
  // False where no tick could be set up: the wait is then looked at by
  // trying the lock again, at the same pace.
  bool armed() const { return armed_; }

 private:
  timer_t timer_{};
  bool armed_ = false;
};
#endif

// Waits until `fd` has something to read (or its writer has gone), or a
// break comes: 1, 0 on a break, -1 with errno on a failure. What can be read
// is read, break or not, so a line is never cut where no wait was needed.
// Ctrl-C and SIGTERM are held back from the look at the break flag until the
// wait lets them in, so one that comes just before the wait ends it too,
// instead of leaving the run waiting for a writer that may never come.
int WaitToRead(int fd) {
  sigset_t breaks, before;
  sigemptyset(&breaks);
  sigaddset(&breaks, SIGINT);
  sigaddset(&breaks, SIGTERM);
  sigprocmask(SIG_BLOCK, &breaks, &before);
  const struct timespec at_once = {0, 0};
  int result;
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    int ready = ppoll(&p, 1, HostBreakRequested() ? &at_once : nullptr, &before);
    if (ready >= 0) {
      result = ready > 0 ? 1 : 0;
      break;
    }
    if (errno != EINTR) {
      result = -1;
      break;
    }
  }
  int error = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return result;
}

class PosixReadableFile : public UpdatableFile {
 public:
  PosixReadableFile(int fd, bool owned, bool may_wait, std::string_view path, std::string host)
      : fd_(fd), owned_(owned), may_wait_(may_wait), path_(path), host_(std::move(host)) {}
  ~PosixReadableFile() override {
    if (owned_ && fd_ >= 0) close(fd_);
  }

  Status Read(char* buffer, size_t n, size_t* got) override {
    *got = 0;
    for (;;) {
      if (may_wait_) {
        // A break while waiting on a pipe: let the run see it at this line.
        int ready = WaitToRead(fd_);
        if (ready == 0) return Status();
        if (ready < 0) return SystemError(errno, kReadPastEnd, "read", path_, host_);
      }
      ssize_t done = read(fd_, buffer, n);
      if (done >= 0) {
        *got = static_cast<size_t>(done);
        return Status();
      }
      // Interrupted: a pipe is waited on again above, which sees a break.
      if (errno != EINTR) return SystemError(errno, kReadPastEnd, "read", path_, host_);
    }
  }

  bool WouldWait() override {
    if (!may_wait_) return false;
    struct pollfd p = {fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }

  bool IsOnDisk() override { return !may_wait_; }

  Status Seek(uint64_t offset) override {
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      return SystemError(errno, kReadPastEnd, "seek", path_, host_);
    }
    return Status();
  }

  Status ReadAt(uint64_t offset, char* buffer, size_t n, size_t* got) override {
    *got = 0;
    for (;;) {
      ssize_t done = pread(fd_, buffer, n, static_cast<off_t>(offset));
      if (done >= 0) {
        *got = static_cast<size_t>(done);
        return Status();
      }
      if (errno != EINTR) return SystemError(errno, kReadPastEnd, "read", path_, host_);
    }
  }

  Status WriteAt(uint64_t offset, std::string_view bytes) override {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
      ssize_t done = pwrite(fd_, p, n, static_cast<off_t>(offset));
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) return SystemError(errno, kDiskWriteError, "write", path_, host_);
      if (done == 0) return Refused(kDiskWriteError, "write", path_, host_, "nothing could be written");
      p += done;
      n -= static_cast<size_t>(done);
      offset += static_cast<uint64_t>(done);
    }
    return Status();
  }

  Status Sync() override {
    if (fsync(fd_) != 0) return SystemError(errno, kDiskWriteError, "sync", path_, host_);
    return Status();
  }

  Status Identify(FileIdentity* identity) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return SystemError(errno, kReadPastEnd, "identify", path_, host_);
    if (!S_ISREG(st.st_mode)) return Refused(kAccessDenied, "identify", path_, host_, "it is not a file on disk");
    *identity = IdentityOf(st);
    return Status();
  }

  Status AwaitWriters(bool wait, bool* busy) override {
    *busy = false;
    struct flock range = {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    int command = wait ? F_OFD_SETLKW : F_OFD_SETLK, unlock = F_OFD_SETLK;
#else
    int command = wait ? F_SETLKW : F_SETLK, unlock = F_SETLK;
#endif
#if defined(__linux__)
    std::optional<LockTicker> ticker;
    if (wait) ticker.emplace();
#endif
    // A shared lock is had only once no one holds the file for writing.
    while (fcntl(fd_, command, &range) != 0) {
      if (errno == EINTR) {
        if (HostBreakRequested()) return Status::Break();
        continue;
      }
      if (!wait && (errno == EAGAIN || errno == EACCES)) {
        *busy = true;
        return Status();
      }
      return SystemError(errno, kAccessDenied, "lock", path_, host_);
    }
    range.l_type = F_UNLCK;
    fcntl(fd_, unlock, &range);
    return Status();
  }

  Status Close() override {
    if (fd_ < 0) return Status();
    int fd = fd_;
    fd_ = -1;
    // Closing also gives up a lock taken on the file.
    return owned_ ? CloseFd(fd, kReadPastEnd, path_, host_) : Status();
  }

 private:
  int fd_;
  bool owned_;
  bool may_wait_;
  std::string path_;
  std::string host_;
};

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string_view path, std::string host) : fd_(fd), path_(path), host_(std::move(host)) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) close(fd_);
  }

  Status Append(std::string_view bytes) override {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
      ssize_t done = write(fd_, p, n);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) return SystemError(errno, kDiskWriteError, "write", path_, host_);
      if (done == 0) return Refused(kDiskWriteError, "write", path_, host_, "nothing could be written");
      p += done;
      n -= static_cast<size_t>(done);
    }
    return Status();
  }

  Status Sync() override {
    if (fsync(fd_) != 0) return SystemError(errno, kDiskWriteError, "sync", path_, host_);
    return Status();
  }

  Status Close() override {
    if (fd_ < 0) return Status();
    int fd = fd_;
    fd_ = -1;
    return CloseFd(fd, kDiskWriteError, path_, host_);
  }

 private:
  int fd_;
  std::string path_;
  std::string host_;
};

// ---- Locks -------------------------------------------------------------------

// How many times a lock is taken afresh when the file under it keeps being
// replaced by another writer.
constexpr int kLockRounds = 100;

class PosixFileLock : public FileLock {
 public:
  // The name is looked up in `directory` (held open, and closed with the
  // lock) or, without one, as `host`.
  PosixFileLock(int fd, std::string_view path, std::string host, int directory = -1, std::string name = "")
      : fd_(fd), directory_(directory), path_(path), host_(std::move(host)), name_(std::move(name)) {}
  ~PosixFileLock() override {
    close(fd_);
    if (directory_ >= 0) close(directory_);
  }

  Status StillHeld() override {
    struct stat held, named;
    if (fstat(fd_, &held) != 0) return SystemError(errno, kAccessDenied, "lock", path_, host_);
    int looked =
        directory_ >= 0 ? fstatat(directory_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) : stat(host_.c_str(), &named);
    if (looked != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
      return Refused(kAccessDenied, "lock", path_, host_,
                     "the board's lock file was removed or replaced while this run held it, so another run may "
                     "be counting on the board");
    }
    return Status();
  }

 private:
  int fd_;
  int directory_;
  std::string path_;
  std::string host_;
  std::string name_;
};

// Waits for the board's lock on `fd`, calling `on_wait` once if another run
// holds it. flock: held by the open file, so nothing else this run opens or
// closes can drop it, and gone with the process however it ends.
Status LockBoardFile(int fd, const std::function<void()>& on_wait, std::string_view path, const std::string& host) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Status();
  if (errno != EWOULDBLOCK) return SystemError(errno, kAccessDenied, "lock", path, host);
  if (on_wait) on_wait();
#if defined(__linux__)
  LockTicker ticker;
#endif
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR && !HostBreakRequested()) continue;
    return errno == EINTR ? Status::Break() : SystemError(errno, kAccessDenied, "lock", path, host);
  }
  return Status();
}

uint64_t MonotonicMillis() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// Who holds the lock that keeps `fd` waiting, for the sysop: a classic
// record lock names its process; a lock held by an open file (Linux's OFD
// locks, which DOS emulators take) names none.
std::string LockHolder(int fd) {
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
#ifdef F_OFD_GETLK
  int query = F_OFD_GETLK;
#else
  int query = F_GETLK;
#endif
  if (fcntl(fd, query, &probe) != 0 || probe.l_type == F_UNLCK) return "";
  if (probe.l_pid <= 0) return " (the host does not say which process holds it)";
  return " (process " + std::to_string(probe.l_pid) + " holds it)";
}

// An exclusive lock on the whole file, as a DOS emulator maps a DOS lock:
// per open file where the host has that (Linux), so that opening and closing
// the same list elsewhere in the run cannot drop it; a classic record lock
// elsewhere. `locked` is false, with no error, when `wait` is not set and
// another holder has it. A wait lasts at most `wait_millis`: a node that
// holds a list longer has hung, and the run ends (5) rather than hold the
// board's lock, and every later run, behind it.
Status LockWhole(int fd, bool wait, uint64_t wait_millis, std::string_view path, const std::string& host,
                 bool& locked) {
  locked = false;
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
  int try_once = F_OFD_SETLK, block = F_OFD_SETLKW;
#else
  int try_once = F_SETLK, block = F_SETLKW;
#endif
  if (fcntl(fd, try_once, &range) == 0) {
    locked = true;
    return Status();
  }
  if (errno != EAGAIN && errno != EACCES && errno != EINTR)
    return SystemError(errno, kAccessDenied, "lock", path, host);
  if (!wait) return Status();
  uint64_t until = MonotonicMillis() + wait_millis;
#if defined(__linux__)
  LockTicker ticker;
  int command = ticker.armed() ? block : try_once;
#else
  (void)block;
  int command = try_once;
#endif
  while (fcntl(fd, command, &range) != 0) {
    bool busy = errno == EINTR || errno == EAGAIN || errno == EACCES;
    if (!busy) return SystemError(errno, kAccessDenied, "lock", path, host);
    if (HostBreakRequested()) return Status::Break();
    if (MonotonicMillis() >= until) {
      return Refused(kAccessDenied, "lock", path, host,
                     "another program has held it locked for " +
                         (wait_millis % 1000 ? std::to_string(wait_millis) + " ms"
                                             : std::to_string(wait_millis / 1000) + " seconds") +
                         ", longer than a node takes to write a list" + LockHolder(fd));
    }
    if (command == try_once) {
      struct timespec tick = {0, 100 * 1000000L};
      nanosleep(&tick, nullptr);
    }
  }
  locked = true;
  return Status();
}

// A file the superuser's run makes in a board it owns is the directory's:
// its owner and group, and the group's right to write it where the
// directory gives its group that right, so the board's user, whose run
// comes next, can take the lock and replace the stamp and the record.
void GiveToDirectoryOwner(int fd, const struct stat& directory) {
  struct stat file;
  if (geteuid() != 0 || fstat(fd, &file) != 0) return;
  (void)!fchown(fd, directory.st_uid, directory.st_gid);
  if (directory.st_mode & S_IWGRP) (void)!fchmod(fd, (file.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

void GiveToDirectoryOwner(int fd, int dirfd) {
  struct stat directory;
  if (geteuid() == 0 && fstat(dirfd, &directory) == 0) GiveToDirectoryOwner(fd, directory);
}

void GiveToDirectoryOwner(int fd, const std::string& host) {
  if (geteuid() != 0) return;
  size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
  struct stat directory;
  if (stat(dir.c_str(), &directory) == 0) GiveToDirectoryOwner(fd, directory);
}

// Waits, on a FIFO opened without waiting, until a writer has come (and
// written, or gone): as opening it would have, but a break ends the wait.
// Then reads wait for data as on any pipe. Other files are left as opened.
Status AwaitWriterOfFifo(int fd, std::string_view path, const std::string& host) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    int ready = WaitToRead(fd);
    if (ready == 0) return Status::Break();
    if (ready < 0) return SystemError(errno, kAccessDenied, "open", path, host);
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return SystemError(errno, kAccessDenied, "open", path, host);
  }
  return Status();
}

// What a name itself is, as the file system tells it.
void FillFacts(const struct stat& st, FileFacts* facts) {
  facts->exists = true;
  facts->is_link = S_ISLNK(st.st_mode);
  facts->is_directory = S_ISDIR(st.st_mode);
  facts->read_only = !facts->is_link && IsReadOnly(st);
  facts->identity = IdentityOf(st);
  facts->owned = true;
  facts->owner = st.st_uid;
  facts->group = st.st_gid;
}

// Gives a file made to replace `like` its owner, group and mode: the board's
// nodes must go on reading and writing it as before, whoever runs the count.
// The owner first (which may clear the mode's set-id bits), then the mode,
// whatever the umask.
Status TakeOwnerAndMode(int fd, const struct stat& like, std::string_view path, const std::string& host,
                        bool* owner_kept) {
  if (like.st_uid != geteuid() || like.st_gid != getegid()) {
    if (fchown(fd, like.st_uid, like.st_gid) != 0) {
      *owner_kept = false;
      // Not the owner, but the group may still be one of this user's.
      (void)!fchown(fd, static_cast<uid_t>(-1), like.st_gid);
    }
  }
  if (fchmod(fd, like.st_mode & 07777) != 0) return SystemError(errno, kAccessDenied, "create", path, host);
  return Status();
}

// ---- A directory held open ----------------------------------------------------

// DOS names are case-blind: a name that is not in the directory as written
// may be there under another case.
std::string OnDisk(int dirfd, std::string_view name) {
  std::string exact(name);
  struct stat st;
  if (fstatat(dirfd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return exact;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return exact;
  }
  std::string found = exact;
  while (struct dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, exact.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

class PosixDirectory : public Directory {
 public:
  // `guard` and `lock_wait_millis` are the file system's: a run that gives
  // up the superuser's powers stops guarding links in the directories it
  // already holds too.
  PosixDirectory(int fd, std::string path, std::string host, const bool& guard, const uint64_t& lock_wait_millis)
      : fd_(fd), path_(std::move(path)), host_(std::move(host)), guard_(guard), lock_wait_millis_(lock_wait_millis) {}
  ~PosixDirectory() override { close(fd_); }

  Status OpenLocked(std::string_view name, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) override {
    *busy = false;
    std::string on_disk = OnDisk(fd_, name);
    std::string shown = path_ + std::string(name), host = host_ + on_disk;
    // A writer may rename another file over the name while the lock is
    // waited for: the lock is then taken on the file the name leads to now.
    for (int round = 0; round < kLockRounds; ++round) {
      Status refused;
      int fd = OpenName(on_disk, O_RDWR | O_CLOEXEC, "lock", shown, host, &refused);
      if (!refused.ok()) return refused;
      if (fd < 0) {
        // A read-only list refuses to be opened for writing: said as DOS says it.
        struct stat st;
        if (errno == EACCES && fstatat(fd_, on_disk.c_str(), &st, 0) == 0 && IsReadOnly(st)) {
          return ReadOnly("lock", shown, host);
        }
        return SystemError(errno, kAccessDenied, "lock", shown, host);
      }
      struct stat held;
      if (fstat(fd, &held) != 0) {
        Status s = SystemError(errno, kAccessDenied, "lock", shown, host);
        close(fd);
        return s;
      }
      if (IsReadOnly(held)) {
        close(fd);
        return ReadOnly("lock", shown, host);
      }
      if (Status s = RefuseForeignLink(held, shown, host); !s.ok()) {
        close(fd);
        return s;
      }
      bool locked = false;
      if (Status s = LockWhole(fd, wait, lock_wait_millis_, shown, host, locked); !s.ok() || !locked) {
        close(fd);
        *busy = s.ok();
        return s;
      }
      struct stat named;
      if (fstatat(fd_, on_disk.c_str(), &named, 0) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        *file = std::make_unique<PosixReadableFile>(fd, true, false, shown, host);
        return Status();
      }
      close(fd);
    }
    return Refused(kAccessDenied, "lock", shown, host, "the file was replaced on every attempt to lock it");
  }

  Status OpenForReading(std::string_view name, std::unique_ptr<ReadableFile>* file) override {
    std::string on_disk = OnDisk(fd_, name);
    std::string shown = path_ + std::string(name), host = host_ + on_disk;
    Status refused;
    int fd = OpenName(on_disk, O_RDONLY | O_CLOEXEC, "open", shown, host, &refused);
    if (!refused.ok()) return refused;
    if (fd < 0) return SystemError(errno, kAccessDenied, "open", shown, host);
    struct stat st;
    bool may_wait = false;
    if (fstat(fd, &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        close(fd);
        return Refused(kAccessDenied, "open", shown, host, "it is a directory");
      }
      may_wait = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
    }
    *file = std::make_unique<PosixReadableFile>(fd, true, may_wait, shown, host);
    return Status();
  }

  Status OpenForUpdate(std::string_view name, std::unique_ptr<ReadableFile>* file) override {
    std::string on_disk = OnDisk(fd_, name);
    std::string shown = path_ + std::string(name), host = host_ + on_disk;
    struct stat st;
    if (fstatat(fd_, on_disk.c_str(), &st, 0) == 0) {
      if (S_ISDIR(st.st_mode)) return Refused(kAccessDenied, "open", shown, host, "it is a directory");
      if (IsReadOnly(st)) return ReadOnly("open", shown, host);
    }
    Status refused;
    int fd = OpenName(on_disk, O_RDWR | O_CLOEXEC, "open", shown, host, &refused);
    if (!refused.ok()) return refused;
    if (fd < 0) return SystemError(errno, kAccessDenied, "open", shown, host);
    *file = std::make_unique<PosixReadableFile>(fd, true, false, shown, host);
    return Status();
  }

  Status CreateForWriting(std::string_view name, std::unique_ptr<WritableFile>* file) override {
    std::string on_disk = OnDisk(fd_, name);
    std::string shown = path_ + std::string(name), host = host_ + on_disk;
    struct stat st;
    if (fstatat(fd_, on_disk.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode)) return Refused(kAccessDenied, "create", shown, host, "it is a directory");
      if (IsReadOnly(st)) return ReadOnly("create", shown, host);
    }
    int fd = openat(fd_, on_disk.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP) return Refused(kAccessDenied, "create", shown, host, "it is a symbolic link");
    if (fd < 0) return SystemError(errno, kAccessDenied, "create", shown, host);
    *file = std::make_unique<PosixWritableFile>(fd, shown, host);
    return Status();
  }

  Status LockBoard(std::string_view name, const std::function<void()>& on_wait,
                   std::unique_ptr<FileLock>* lock) override {
    std::string on_disk = OnDisk(fd_, name);
    std::string shown = path_ + std::string(name), host = host_ + on_disk;
    int fd = openat(fd_, on_disk.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) GiveToDirectoryOwner(fd, fd_);
    if (fd < 0 && errno == EEXIST) fd = openat(fd_, on_disk.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP) return Refused(kAccessDenied, "lock", shown, host, "it is a symbolic link");
    if (fd < 0) return SystemError(errno, kAccessDenied, "lock", shown, host);
    int directory = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (directory < 0) {
      Status s = SystemError(errno, kAccessDenied, "lock", shown, host);
      close(fd);
      return s;
    }
    if (Status s = LockBoardFile(fd, on_wait, shown, host); !s.ok()) {
      close(fd);
      close(directory);
      return s;
    }
    *lock = std::make_unique<PosixFileLock>(fd, shown, host, directory, on_disk);
    return Status();
  }

  bool IsPlainFile(std::string_view name) override {
    struct stat st;
    std::string on_disk = OnDisk(fd_, name);
    if (fstatat(fd_, on_disk.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // As the file system says of a path: a list behind a link the run will
    // not follow is there, and the run says why it will not use it.
    if (S_ISLNK(st.st_mode) && fstatat(fd_, on_disk.c_str(), &st, 0) != 0) return false;
    return S_ISREG(st.st_mode);
  }

  Status ListNames(std::vector<std::string>* names) override {
    names->clear();
    int fd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SystemError(errno, kPathNotFound, "list", path_, host_);
    DIR* d = fdopendir(fd);
    if (!d) {
      Status s = SystemError(errno, kPathNotFound, "list", path_, host_);
      close(fd);
      return s;
    }
    while (struct dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    closedir(d);
    return Status();
  }

  Status CreateReplacement(std::string_view name, std::string_view original, std::unique_ptr<WritableFile>* file,
                           bool* owner_kept) override {
    *owner_kept = true;
    std::string made(name), shown = path_ + made, host = host_ + made;
    struct stat like;
    bool have_like = fstatat(fd_, OnDisk(fd_, original).c_str(), &like, 0) == 0 && S_ISREG(like.st_mode);
    // O_EXCL: a file already under the name is someone else's; never written into.
    int fd = openat(fd_, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) return Refused(kAccessDenied, "create", shown, host, "a file of that name is there");
      return SystemError(errno, kAccessDenied, "create", shown, host);
    }
    if (!have_like) GiveToDirectoryOwner(fd, fd_);
    if (have_like) {
      if (Status s = TakeOwnerAndMode(fd, like, shown, host, owner_kept); !s.ok()) {
        close(fd);
        unlinkat(fd_, made.c_str(), 0);
        return s;
      }
    }
    *file = std::make_unique<PosixWritableFile>(fd, shown, host);
    return Status();
  }

  Status ReplaceFile(std::string_view from, std::string_view to) override {
    std::string source = OnDisk(fd_, from), target = OnDisk(fd_, to);
    std::string shown = path_ + std::string(to), host = host_ + target;
    struct stat st;
    if (fstatat(fd_, target.c_str(), &st, 0) == 0 && IsReadOnly(st)) return ReadOnly("replace", shown, host);
    if (renameat(fd_, source.c_str(), fd_, target.c_str()) != 0) {
      return SystemError(errno, kAccessDenied, "replace", shown, host);
    }
    return Status();
  }

  Status RemoveFile(std::string_view name) override {
    std::string on_disk = OnDisk(fd_, name);
    if (unlinkat(fd_, on_disk.c_str(), 0) != 0 && errno != ENOENT) {
      return SystemError(errno, kAccessDenied, "remove", path_ + std::string(name), host_ + on_disk);
    }
    return Status();
  }

  Status LookAt(std::string_view name, FileFacts* facts) override {
    *facts = FileFacts();
    std::string on_disk = OnDisk(fd_, name);
    struct stat st;
    if (fstatat(fd_, on_disk.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return Status();
      return SystemError(errno, kAccessDenied, "stat", path_ + std::string(name), host_ + on_disk);
    }
    FillFacts(st, facts);
    return Status();
  }

  Status IdentifyFile(std::string_view name, FileIdentity* identity) override {
    std::string on_disk = OnDisk(fd_, name);
    std::string shown = path_ + std::string(name), host = host_ + on_disk;
    bool link = false;
    struct stat st;
    if (Status s = AllowedLink(on_disk, "identify", shown, host, &link, &st); !s.ok()) return s;
    if (fstatat(fd_, on_disk.c_str(), &st, 0) != 0) return SystemError(errno, kFileNotFound, "identify", shown, host);
    *identity = IdentityOf(st);
    return Status();
  }

  Status SyncEntry(std::string_view) override {
    if (fsync(fd_) != 0) return SystemError(errno, kDiskWriteError, "sync", path_, host_);
    return Status();
  }

  const std::string& path() const override { return path_; }

 private:
  // Guarding links, refuses a symbolic link under the name unless the
  // protected-links rule lets it be followed: its owner is the superuser or
  // owns what it leads to. `link` tells that it is one to follow, and
  // `target` is then what it leads to.
  Status AllowedLink(const std::string& on_disk, const char* operation, const std::string& shown,
                     const std::string& host, bool* link, struct stat* target) {
    *link = false;
    struct stat st;
    if (!guard_ || fstatat(fd_, on_disk.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      return Status();
    }
    // A link that leads nowhere: the operation itself says so.
    if (fstatat(fd_, on_disk.c_str(), target, 0) != 0) return Status();
    if (st.st_uid != 0 && st.st_uid != target->st_uid) {
      return Refused(kAccessDenied, operation, shown, host,
                     "it is a symbolic link " + UserName(st.st_uid) + " made to what " + UserName(target->st_uid) +
                         " owns, which a run with the superuser's powers does not follow");
    }
    *link = true;
    return Status();
  }

  // Opens the name as openat does, guarding links: a link the rule forbids,
  // or one put in after the name was looked at, is refused (`refused`), and
  // the file opened through an allowed link must be the one it was checked
  // to lead to. Otherwise -1 leaves errno as the system set it.
  int OpenName(const std::string& on_disk, int flags, const char* operation, const std::string& shown,
               const std::string& host, Status* refused) {
    bool link = false;
    struct stat target;
    if (Status s = AllowedLink(on_disk, operation, shown, host, &link, &target); !s.ok()) {
      *refused = s;
      return -1;
    }
    int fd = openat(fd_, on_disk.c_str(), flags | (guard_ && !link ? O_NOFOLLOW : 0));
    if (fd < 0) {
      if (errno == ELOOP) *refused = Refused(kAccessDenied, operation, shown, host, "it is a symbolic link");
      return -1;
    }
    struct stat opened;
    if (link && (fstat(fd, &opened) != 0 || opened.st_dev != target.st_dev || opened.st_ino != target.st_ino)) {
      close(fd);
      *refused = Refused(kAccessDenied, operation, shown, host, "the symbolic link was changed as it was followed");
      return -1;
    }
    return fd;
  }

  // A list with other names than this one, in a directory of another owner:
  // the directory's owner could not have linked it there (the
  // protected-hardlinks rule), so a run with the superuser's powers keeps off.
  Status RefuseForeignLink(const struct stat& file, const std::string& shown, const std::string& host) {
    struct stat directory;
    if (!guard_ || file.st_nlink <= 1 || fstat(fd_, &directory) != 0 || directory.st_uid == file.st_uid) {
      return Status();
    }
    return Refused(kAccessDenied, "lock", shown, host,
                   "it is a hard link to a file " + UserName(file.st_uid) + " owns, in a directory " +
                       UserName(directory.st_uid) + " owns, which a run with the superuser's powers does not write");
  }

  int fd_;
  std::string path_;
  std::string host_;
  const bool& guard_;
  const uint64_t& lock_wait_millis_;
};

// ---- The file system ---------------------------------------------------------

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(const DriveMap& drives) : drives_(drives) {}

  Status OpenForReading(PathArg path, std::unique_ptr<ReadableFile>* file) override {
    int fd = STDIN_FILENO;
    bool owned = false;
    std::string host;
    if (!path.Empty()) {
      if (Status s = Locate(path, "open", host); !s.ok()) return s;
      // Opening a FIFO waits in the kernel for its writer, where a break
      // could not end the wait: it is opened at once, and waited on below.
      fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0) return SystemError(errno, kAccessDenied, "open", path.View(), host);
      owned = true;
      if (Status s = AwaitWriterOfFifo(fd, path.View(), host); !s.ok()) {
        close(fd);
        return s;
      }
    }
    bool may_wait = false;
    struct stat st;
    if (fstat(fd, &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        if (owned) close(fd);
        return Refused(kAccessDenied, "open", path.View(), host, "it is a directory");
      }
      may_wait = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
    }
    *file = std::make_unique<PosixReadableFile>(fd, owned, may_wait, path.View(), host);
    return Status();
  }

  Status OpenForUpdate(PathArg path, std::unique_ptr<ReadableFile>* file) override {
    std::string host;
    if (Status s = Locate(path, "open", host); !s.ok()) return s;
    struct stat st;
    if (stat(host.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Refused(kAccessDenied, "open", path.View(), host, "it is a directory");
      if (IsReadOnly(st)) return ReadOnly("open", path.View(), host);
    }
    int fd = open(host.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return SystemError(errno, kAccessDenied, "open", path.View(), host);
    *file = std::make_unique<PosixReadableFile>(fd, true, false, path.View(), host);
    return Status();
  }

  Status CreateForWriting(PathArg path, std::unique_ptr<WritableFile>* file) override {
    std::string host;
    if (Status s = Locate(path, "create", host); !s.ok()) return s;
    struct stat st;
    if (lstat(host.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) return Refused(kAccessDenied, "create", path.View(), host, "it is a symbolic link");
      if (S_ISDIR(st.st_mode)) return Refused(kAccessDenied, "create", path.View(), host, "it is a directory");
      if (IsReadOnly(st)) return ReadOnly("create", path.View(), host);
    }
    // O_NOFOLLOW closes the gap between the check above and the open.
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP && IsLink(host)) {
      return Refused(kAccessDenied, "create", path.View(), host, "it is a symbolic link");
    }
    if (fd < 0) return SystemError(errno, kAccessDenied, "create", path.View(), host);
    *file = std::make_unique<PosixWritableFile>(fd, path.View(), host);
    return Status();
  }

  Status CreateReplacement(PathArg path, PathArg original, std::unique_ptr<WritableFile>* file,
                           bool* owner_kept) override {
    *owner_kept = true;
    std::string host, original_host;
    if (Status s = Locate(path, "create", host); !s.ok()) return s;
    struct stat like;
    bool have_like = !original.Empty() && Locate(original, "create", original_host).ok() &&
                     stat(original_host.c_str(), &like) == 0 && S_ISREG(like.st_mode);
    // O_EXCL: a file already under the name is someone else's (or a dead
    // run's, which the caller clears first); it is never written into.
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) return Refused(kAccessDenied, "create", path.View(), host, "a file of that name is there");
      return SystemError(errno, kAccessDenied, "create", path.View(), host);
    }
    if (!have_like) GiveToDirectoryOwner(fd, host);
    if (have_like) {
      if (Status s = TakeOwnerAndMode(fd, like, path.View(), host, owner_kept); !s.ok()) {
        close(fd);
        unlink(host.c_str());
        return s;
      }
    }
    *file = std::make_unique<PosixWritableFile>(fd, path.View(), host);
    return Status();
  }

  Status OpenLocked(PathArg path, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) override {
    *busy = false;
    std::string host;
    // Each round takes the lock on the file the name leads to; a writer that
    // renamed its new list over it meanwhile leaves this lock on a file no
    // longer the list, so the round is repeated on the new one.
    for (int round = 0; round < kLockRounds; ++round) {
      if (Status s = Locate(path, "lock", host); !s.ok()) return s;
      struct stat st;
      if (stat(host.c_str(), &st) == 0 && IsReadOnly(st)) {
        return ReadOnly("lock", path.View(), host);
      }
      int fd = open(host.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) return SystemError(errno, kAccessDenied, "lock", path.View(), host);
      bool locked = false;
      if (Status s = LockWhole(fd, wait, lock_wait_millis_, path.View(), host, locked); !s.ok() || !locked) {
        close(fd);
        *busy = s.ok();
        return s;
      }
      struct stat held, named;
      if (fstat(fd, &held) == 0 && stat(host.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        *file = std::make_unique<PosixReadableFile>(fd, true, false, path.View(), host);
        return Status();
      }
      close(fd);
    }
    return Refused(kAccessDenied, "lock", path.View(), host, "the file was replaced on every attempt to lock it");
  }

  Status LockBoard(PathArg path, const std::function<void()>& on_wait, std::unique_ptr<FileLock>* lock) override {
    std::string host;
    if (Status s = Locate(path, "lock", host); !s.ok()) return s;
    int fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) GiveToDirectoryOwner(fd, host);
    if (fd < 0 && errno == EEXIST) fd = open(host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP && IsLink(host)) {
      return Refused(kAccessDenied, "lock", path.View(), host, "it is a symbolic link");
    }
    if (fd < 0) return SystemError(errno, kAccessDenied, "lock", path.View(), host);
    if (Status s = LockBoardFile(fd, on_wait, path.View(), host); !s.ok()) {
      close(fd);
      return s;
    }
    *lock = std::make_unique<PosixFileLock>(fd, path.View(), host);
    return Status();
  }

  Status ReplaceFile(PathArg from, PathArg to) override {
    std::string host_from, host_to;
    if (Status s = Locate(from, "replace", host_from); !s.ok()) return s;
    if (Status s = Locate(to, "replace", host_to); !s.ok()) return s;
    struct stat st;
    if (stat(host_to.c_str(), &st) == 0 && IsReadOnly(st)) {
      return ReadOnly("replace", to.View(), host_to);
    }
    if (rename(host_from.c_str(), host_to.c_str()) != 0) {
      return SystemError(errno, kAccessDenied, "replace", to.View(), host_to);
    }
    return Status();
  }

  Status RemoveFile(PathArg path) override {
    std::string host;
    if (Status s = Locate(path, "remove", host); !s.ok()) return s;
    if (unlink(host.c_str()) != 0 && errno != ENOENT)
      return SystemError(errno, kAccessDenied, "remove", path.View(), host);
    return Status();
  }

  Status SyncDirectoryOf(PathArg path) override {
    std::string host;
    if (Status s = Locate(path, "sync", host); !s.ok()) return s;
    size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SystemError(errno, kDiskWriteError, "sync", path.View(), dir);
    Status result;
    if (fsync(fd) != 0) result = SystemError(errno, kDiskWriteError, "sync", path.View(), dir);
    close(fd);
    return result;
  }

  Status LookAt(PathArg path, FileFacts* facts) override {
    *facts = FileFacts();
    std::string host;
    if (Status s = Locate(path, "stat", host); !s.ok()) return s;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) {
      if (errno == ENOENT) return Status();
      return SystemError(errno, kAccessDenied, "stat", path.View(), host);
    }
    FillFacts(st, facts);
    return Status();
  }

  Status IdentifyFile(PathArg path, FileIdentity* identity) override {
    struct stat st;
    if (Status s = StatusOf(path, "identify", st); !s.ok()) return s;
    *identity = IdentityOf(st);
    return Status();
  }

  Status LinkTarget(PathArg path, std::string* target) override {
    std::string host;
    if (Status s = Locate(path, "resolve", host); !s.ok()) return s;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target->assign(path.View());
      return Status();
    }
    char* real = realpath(host.c_str(), nullptr);
    if (!real) return SystemError(errno, kFileNotFound, "resolve", path.View(), host);
    *target = ToDosForm(real);
    free(real);
    return Status();
  }

  bool IsPlainFile(PathArg path) override {
    struct stat st;
    Status s = StatusOf(path, "stat", st);
    if (s.ok()) return S_ISREG(st.st_mode);
    // A list behind a link the run may not follow is there all the same: the
    // run must stop and say so, as for a list it may not write, not pass the
    // area over as if it had none.
    std::string host;
    return guard_ && Resolve(drives_, path.View(), host, nullptr, nullptr) == 0 &&
           !CheckLinks(path, "stat", host).ok() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  Status ListNames(PathArg directory, std::vector<std::string>* names) override {
    names->clear();
    std::string host = ".";
    if (!directory.Empty()) {
      if (Status s = Locate(directory, "list", host); !s.ok()) return s;
    }
    DIR* d = opendir(host.c_str());
    if (!d) return SystemError(errno, kPathNotFound, "list", directory.View(), host);
    while (struct dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    closedir(d);
    return Status();
  }

  std::string ScratchTag() override { return std::to_string(getpid()); }

  void GuardLinks(bool guard) override { guard_ = guard; }
  void LimitListLockWait(uint64_t millis) override { lock_wait_millis_ = millis; }

  Status HoldDirectory(PathArg directory, std::unique_ptr<Directory>* held) override {
    std::string host = ".";
    std::string dot = std::string(directory.View()) + ".";
    if (!directory.Empty()) {
      // Located as the directory's "." so that its own name is looked up too;
      // said as the directory it is.
      if (Status s = Locate(dot, "open", host); !s.ok()) {
        return Status::IoError(s.code(), s.operation(), directory.View(), DirectoryPart(s.host_path()), s.reason());
      }
    }
    int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SystemError(errno, kPathNotFound, "open", directory.View(), host);
    std::string host_dir =
        host.size() >= 2 && host.compare(host.size() - 2, 2, "/.") == 0 ? host.substr(0, host.size() - 1) : host + "/";
    *held = std::make_unique<PosixDirectory>(fd, std::string(directory.View()), host_dir, guard_, lock_wait_millis_);
    return Status();
  }

 private:
  // The host path of `path`: 2 for an empty one, 3 for an unmapped drive or a
  // missing directory on the way.
  Status Locate(PathArg path, const char* operation, std::string& host, struct stat* facts = nullptr,
                bool* have_facts = nullptr) {
    if (have_facts) *have_facts = false;
    if (path.Empty()) return Refused(kFileNotFound, operation, "", "", "no file name was given");
    // The system would end the name at the NUL and act on another file.
    if (path.View().find('\0') != std::string_view::npos) {
      return Refused(kPathNotFound, operation, path.View(), "", "the path holds a NUL byte");
    }
    if (int code = Resolve(drives_, path.View(), host, facts, have_facts)) {
      return Refused(code, operation, path.View(), host, WhyNotFound(path));
    }
    if (guard_) return CheckLinks(path, operation, host);
    return Status();
  }

  // The protected-links rule, for every symbolic link on the way: its owner
  // is the superuser or owns what it leads to.
  Status CheckLinks(PathArg path, const char* operation, const std::string& host) {
    std::string absolute = Absolute(host);
    for (size_t end = absolute.find('/', 1);; end = absolute.find('/', end + 1)) {
      std::string prefix = absolute.substr(0, end);
      struct stat link, target;
      if (lstat(prefix.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && stat(prefix.c_str(), &target) == 0 &&
          link.st_uid != 0 && link.st_uid != target.st_uid) {
        return Refused(kAccessDenied, operation, path.View(), host,
                       "it leads through " + prefix + ", a symbolic link " + UserName(link.st_uid) + " made to what " +
                           UserName(target.st_uid) + " owns, which a run with the superuser's powers does not follow");
      }
      if (end == std::string::npos) return Status();
    }
  }

  // The status of `path` (links followed), from the path's resolution when that
  // already asked for it: every lookup tests and identifies a list in each area.
  Status StatusOf(PathArg path, const char* operation, struct stat& st) {
    std::string host;
    bool known = false;
    if (Status s = Locate(path, operation, host, &st, &known); !s.ok()) return s;
    if (!known && stat(host.c_str(), &st) != 0) return SystemError(errno, kFileNotFound, operation, path.View(), host);
    return Status();
  }

  std::string WhyNotFound(PathArg path) const {
    std::string_view text = path.View();
    char letter = text.size() >= 2 && text[1] == ':' ? text[0] : 0;
    if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
      const std::string& root = drives_.Root(letter);
      if (root.empty()) return "its drive is not mapped";
      if (!IsDirectory(root)) return "its drive is mapped to " + root + ", which is not a directory";
    }
    return "a directory on the way does not exist";
  }

  DriveMap drives_;
  bool guard_ = false;
  uint64_t lock_wait_millis_ = kListLockWaitSeconds * 1000;
};

}  // namespace

int ResolveDosPath(const DriveMap& drives, std::string_view dos_path, std::string& host_path) {
  return Resolve(drives, dos_path, host_path, nullptr, nullptr);
}

std::string HostPathToDos(std::string_view host_path) { return ToDosForm(host_path); }

std::unique_ptr<FileSystem> NewHostFileSystem(const DriveMap& drives) {
  return std::make_unique<PosixFileSystem>(drives);
}
