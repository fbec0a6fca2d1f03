/*
 * Carries out DOS-style file work with POSIX calls: paths are resolved to host names, and system
 * failures are turned into DOS error numbers. TextReader takes bytes through one buffer that Fill
 * replaces whole, and its line methods consume up to and including a CR and an optional LF.
 * TextWriter gathers bytes in its own buffer, so written text is sure to have reached the file
 * only after a successful Sync or Close. The record functions handle one fixed-size block,
 * replaced by way of a scratch file and a rename. One fault hook, shared by the whole process, can
 * make an operation fail.
 */
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/fault_seam.h"
#include "textutil/short_text.h"

namespace dos {

namespace {

constexpr size_t kReadBufferSize = 256 * 1024;
constexpr size_t kWriteBufferSize = 64 * 1024;
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;

FaultHook fault_hook = nullptr;
TextReader::WaitHook wait_hook = nullptr;

// Asks the hook, if one is set, whether this operation is to fail. Callers test the answer with a
// plain if, which relies on kOk being zero. Where a descriptor is already open, the close paths
// still release it whatever the hook says.
int Injected(const char* operation, const std::string& path) {
  return fault_hook ? fault_hook(operation, path.c_str()) : kOk;
}

// errno to the DOS numbers the run reports. `fallback` is the number for
// failures DOS has no better word for: a read fault on reads, a write fault on
// writes.
int DosError(int err, int fallback) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ELOOP:  // a symbolic link where a plain file was asked for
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

// DOS marks a file read-only with an attribute; here that is a clear owner
// write bit, tested by hand because root may write such a file anyway.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The flag is cleared first, so the early return for an empty path cannot leave an old true beside
// facts nobody filled. TextReader::Open deals with an empty path, meaning standard input, before
// it comes here.
int OpenHost(const ShortText& path, std::string& host, struct stat* facts = nullptr, bool* have_facts = nullptr) {
  if (have_facts) *have_facts = false;
  if (path.Empty()) {
    host.clear();
    return kFileNotFound;
  }
  return ResolvePath(path.View(), host, facts, have_facts);
}

// The status of `path` (links followed), from the path's resolution when that
// already asked for it: every lookup tests and identifies a list in each area.
int StatusOf(const ShortText& path, const char* operation, struct stat& st) {
  std::string host;
  bool known = false;
  if (int e = OpenHost(path, host, &st, &known)) return e;
  if (int e = Injected(operation, host)) return e;
  // A test's hook may change the file as the operation begins: ask again then.
  if ((!known || fault_hook) && stat(host.c_str(), &st) != 0) return DosError(errno, kFileNotFound);
  return kOk;
}

// The system may accept fewer bytes than offered, so the loop advances by what was taken: if 600
// of 1000 bytes go out, the next call offers the last 400. An interrupted call is repeated. A
// return of zero is an error, since repeating it might never end.
int WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return DosError(errno, kDiskWriteError);
    if (done == 0) return kDiskWriteError;
    p += done;
    n -= static_cast<size_t>(done);
  }
  return kOk;
}

// An interrupted close counts as done and must not be repeated: on Linux the descriptor number is
// already free by then, and a second close could hit a file opened since.
int CloseFd(int fd, int fallback) {
  if (close(fd) != 0 && errno != EINTR) return DosError(errno, fallback);
  return kOk;
}

// A rename is durable only once its directory is on disk.
void SyncDirectoryOf(const std::string& host) {
  size_t slash = host.rfind('/');
  // A bare name gives ".", "/a" gives "/", and "/srv/a" gives "/srv". Without the middle case the
  // substring for "/a" would be empty and name no directory.
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the rename has already happened, so a failure here is not reported.
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// "DIR/zdlast.run" -> "DIR/zdlast.$$$": the DOS way of naming a scratch copy.
std::string ScratchNameFor(const std::string& host) {
  size_t slash = host.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = host.rfind('.');
  // Only a dot in the last component starts an extension. In "a.b/list" the last dot lies before
  // the name, so the suffix goes on the end and gives "a.b/list.$$$".
  if (dot == std::string::npos || dot < start) dot = host.size();
  return host.substr(0, dot) + ".$$$";
}

}  // namespace

void SetFaultHook(FaultHook hook) { fault_hook = hook; }

// ---- TextReader -------------------------------------------------------------

TextReader::TextReader() : buffer_(new char[kReadBufferSize]) {}

// Releases a file that Close was not called for, without asking the fault hook and without
// reporting a failure. Standard input is not owned, so it stays open.
TextReader::~TextReader() {
  if (owns_fd_ && fd_ >= 0) close(fd_);
  delete spare_line_;
  delete[] buffer_;
}

// One hook serves all readers, not just one object; Fill calls it when a read is about to wait.
void TextReader::SetWaitHook(WaitHook hook) { wait_hook = hook; }

// Resets the buffer and the end mark, so a reader can be used again after Close. An earlier file
// must be closed first, because fd_ is simply overwritten.
int TextReader::Open(const ShortText& path) {
  pos_ = end_ = 0;
  saw_eof_ = false;
  // The resolved name is kept in the object because Fill and Close hand it to the fault hook
  // later; for standard input it stays empty.
  std::string& host = host_;
  host.clear();
  if (path.Empty()) {
    if (int e = Injected("open", host)) return e;
    fd_ = STDIN_FILENO;
    owns_fd_ = false;
  } else {
    if (int e = OpenHost(path, host)) return e;
    if (int e = Injected("open", host)) return e;
    fd_ = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return DosError(errno, kAccessDenied);
    owns_fd_ = true;
  }
  struct stat st;
  if (fstat(fd_, &st) == 0) {
    // Opening a directory for reading succeeds on POSIX and only the read fails, so it is refused
    // here with the number DOS gives.
    if (S_ISDIR(st.st_mode)) {
      Close();
      return kAccessDenied;
    }
    // Pipes, terminals and the like can keep a read waiting for the other side; regular files and
    // block devices are left out, so they never cost a poll.
    may_wait_ = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
  }
  return kOk;
}

// Replaces the whole buffer, so callers must have used up the old bytes first. After kOk, pos_ ==
// end_ means the end of the input. The end is remembered in saw_eof_: without that, another read
// on a terminal could wait for fresh typing.
int TextReader::Fill() {
  pos_ = end_ = 0;
  if (saw_eof_) return kOk;
  if (int e = Injected("read", host_)) return e;
  if (may_wait_ && wait_hook) {
    struct pollfd p = {fd_, POLLIN, 0};
    // A zero timeout makes poll return at once, and 0 means nothing is ready: the hook runs just
    // before the read that would block, at most once per refill.
    if (poll(&p, 1, 0) == 0) wait_hook();
  }
  for (;;) {
    ssize_t n = read(fd_, buffer_, kReadBufferSize);
    if (n > 0) {
      end_ = static_cast<size_t>(n);
      // Nothing after a Ctrl-Z is read: cut the buffer there once, so the
      // per-line scans only look for CR.
      if (const char* z = static_cast<const char*>(memchr(buffer_, kCtrlZ, end_))) {
        // For the bytes A, B, Ctrl-Z, C this leaves end_ at 2. A Ctrl-Z in first place leaves an
        // empty buffer, which callers take as the end.
        end_ = static_cast<size_t>(z - buffer_);
        saw_eof_ = true;
      }
      return kOk;
    }
    if (n == 0) {
      saw_eof_ = true;
      return kOk;
    }
    if (errno != EINTR) return DosError(errno, kReadPastEnd);
    // A break while waiting on a pipe: let the run see it at this line.
    if (host::BreakRequested()) {
      saw_eof_ = true;
      return kOk;
    }
  }
}

// To be called only with the buffer used up, as Fill would discard unread bytes. at_end is left
// untouched when the refill fails.
int TextReader::AtEndAfterRefill(bool& at_end) {
  if (int e = Fill()) return e;
  at_end = pos_ == end_;
  return kOk;
}

// Expects pos_ on a CR. The LF may be the first byte of the next buffer, hence the refill in
// between; a CR followed by something else, or by the end, still ends the line.
int TextReader::ConsumeLineEnd() {
  ++pos_;  // the CR
  if (pos_ == end_) {
    if (int e = Fill()) return e;
  }
  if (pos_ < end_ && buffer_[pos_] == kLF) ++pos_;
  return kOk;
}

int TextReader::ReadLineHead(ShortText& line, bool& more) {
  // Nearly every line, with its CR and the byte after it, lies whole in the
  // buffer: take it in one go. The rest goes the careful way.
  size_t span = end_ - pos_;
  // The cap keeps the copy within line.chars. A line of exactly kMax characters has its CR just
  // outside this span, so it takes the slower path too.
  if (span > ShortText::kMax) span = ShortText::kMax;
  const char* start = buffer_ + pos_;
  const char* cr = static_cast<const char*>(memchr(start, kCR, span));
  // The byte after the CR must be in the buffer to tell whether an LF belongs to this line. For
  // "AB", CR, LF the line is 2 long and pos_ moves by 4.
  if (cr && cr + 1 < buffer_ + end_) {
    size_t take = static_cast<size_t>(cr - start);
    memcpy(line.chars, start, take);
    line.length = static_cast<uint8_t>(take);
    more = false;
    pos_ += take + (cr[1] == kLF ? 2 : 1);
    return kOk;
  }
  return ReadLineHeadAcrossRefills(line, more);
}

// Collects a line piece by piece as the buffer is refilled. At the end of input it returns what it
// has, so an empty line and no line look alike, and callers must test for the end themselves. When
// more is set, the rest of the line is still unread and has to be skipped or copied before the
// next line.
int TextReader::ReadLineHeadAcrossRefills(ShortText& line, bool& more) {
  line.length = 0;
  more = false;
  for (;;) {
    if (pos_ == end_) {
      if (int e = Fill()) return e;
      if (pos_ == end_) return kOk;
    }
    size_t room = ShortText::kMax - line.length;
    size_t span = end_ - pos_;
    if (span > room) span = room;
    const char* start = buffer_ + pos_;
    const char* stop = static_cast<const char*>(memchr(start, kCR, span));
    size_t take = stop ? static_cast<size_t>(stop - start) : span;
    memcpy(line.chars + line.length, start, take);
    line.length = static_cast<uint8_t>(line.length + take);
    pos_ += take;
    if (stop) return ConsumeLineEnd();
    // A full line needs a look at the next byte: a CR or the end means the line fitted exactly,
    // and only some other byte sets more.
    if (line.length == ShortText::kMax) {
      if (pos_ == end_) {
        if (int e = Fill()) return e;
      }
      if (pos_ == end_) return kOk;
      if (buffer_[pos_] == kCR) return ConsumeLineEnd();
      more = true;
      return kOk;
    }
  }
}

// Avoids a copy when the line lies whole in the buffer. The view then lasts only until the next
// refill; otherwise it points into spare_line_ and lasts until that is filled again. Callers
// should use it before reading on. Text past kMax is dropped, as in ReadLine.
int TextReader::ReadLineView(std::string_view& line) {
  size_t span = end_ - pos_;
  if (span > ShortText::kMax) span = ShortText::kMax;
  const char* start = buffer_ + pos_;
  const char* cr = static_cast<const char*>(memchr(start, kCR, span));
  if (cr && cr + 1 < buffer_ + end_) {
    line = std::string_view(start, static_cast<size_t>(cr - start));
    pos_ += line.size() + (cr[1] == kLF ? 2 : 1);
    return kOk;
  }
  if (!spare_line_) spare_line_ = new ShortText;
  int e = ReadLine(*spare_line_);
  line = spare_line_->View();
  return e;
}

int TextReader::ReadLine(ShortText& line) {
  bool more = false;
  if (int e = ReadLineHead(line, more)) return e;
  return more ? SkipRestOfLine() : kOk;
}

int TextReader::SkipRestOfLine() { return PassRestOfLine(nullptr); }

int TextReader::CopyRestOfLine(TextWriter& out) { return PassRestOfLine(&out); }

// Consumes the line through its end, refilling as needed, and passes the bytes before the CR to
// out; a null out just drops them. The line end itself is not written, so a copying caller adds
// its own.
int TextReader::PassRestOfLine(TextWriter* out) {
  for (;;) {
    if (pos_ == end_) {
      if (int e = Fill()) return e;
      if (pos_ == end_) return kOk;
    }
    const char* start = buffer_ + pos_;
    size_t span = end_ - pos_;
    const char* cr = static_cast<const char*>(memchr(start, kCR, span));
    size_t upto = cr ? static_cast<size_t>(cr - start) : span;
    if (out) {
      // pos_ has not moved yet, so after a failed write this piece still counts as unread.
      if (int e = out->Write(std::string_view(start, upto))) return e;
    }
    pos_ += upto;
    if (cr) return ConsumeLineEnd();
  }
}

// The descriptor is closed even when the hook reports a fault, and the hook's error wins over the
// real one. Clearing fd_ makes a second Close a harmless kOk.
int TextReader::Close() {
  int result = fd_ >= 0 ? Injected("close", host_) : kOk;
  if (owns_fd_ && fd_ >= 0) {
    int closed = CloseFd(fd_, kReadPastEnd);
    if (result == kOk) result = closed;
  }
  fd_ = -1;
  owns_fd_ = false;
  return result;
}

// ---- TextWriter -------------------------------------------------------------

TextWriter::TextWriter() : buffer_(new char[kWriteBufferSize]) {}

// Bytes still in the buffer are dropped here, not written: only Close or Sync saves them and can
// report a failure.
TextWriter::~TextWriter() {
  if (fd_ >= 0) close(fd_);
  delete[] buffer_;
}

int TextWriter::Create(const ShortText& path) {
  std::string& host = host_;
  if (int e = OpenHost(path, host)) return e;
  if (int e = Injected("create", host)) return e;
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. A file that does not exist passes
  // this test and is created below.
  if (lstat(host.c_str(), &st) == 0 && (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode) || IsReadOnly(st))) {
    return kAccessDenied;
  }
  // O_NOFOLLOW closes the gap between the check above and the open.
  fd_ = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) return DosError(errno, kAccessDenied);
  used_ = 0;
  return kOk;
}

int TextWriter::FlushBuffer() {
  if (used_ == 0) return kOk;
  if (int e = Injected("write", host_)) return e;
  int e = WriteAll(fd_, buffer_, used_);
  // Emptied even after a failed write, since part of the data may be in the file already and a
  // later Close would write it twice.
  used_ = 0;
  return e;
}

// Flushes before the buffer would overflow: with 65000 bytes held, 600 more exceed 65536, so the
// 65000 go out first. A piece larger than the whole buffer is written directly, after that flush
// so the order holds.
int TextWriter::Write(std::string_view bytes) {
  if (used_ + bytes.size() > kWriteBufferSize) {
    if (int e = FlushBuffer()) return e;
    if (bytes.size() > kWriteBufferSize) {
      if (int e = Injected("write", host_)) return e;
      return WriteAll(fd_, bytes.data(), bytes.size());
    }
  }
  memcpy(buffer_ + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return kOk;
}

int TextWriter::WriteLineEnd() { return Write("\r\n"); }

// The buffer must go to the system first, because fsync knows nothing of bytes still held in this
// object.
int TextWriter::Sync() {
  if (int e = FlushBuffer()) return e;
  if (int e = Injected("sync", host_)) return e;
  if (fsync(fd_) != 0) return DosError(errno, kDiskWriteError);
  return kOk;
}

// Closes the file even when the flush failed, and reports the first error: flush, then hook, then
// close. Callers must check it, since a full disk may show up only here.
int TextWriter::Close() {
  int result = FlushBuffer();
  if (fd_ >= 0) {
    int injected = Injected("close", host_);
    int closed = CloseFd(fd_, kDiskWriteError);
    if (result == kOk) result = injected ? injected : closed;
  }
  fd_ = -1;
  return result;
}

// ---- Record files -----------------------------------------------------------

int ReadFirstRecord(const ShortText& path, uint8_t (&record)[kRecordSize]) {
  std::string host;
  if (int e = OpenHost(path, host)) return e;
  if (int e = Injected("open", host)) return e;
  struct stat st;
  if (stat(host.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || IsReadOnly(st))) return kAccessDenied;
  // Opened for writing too although nothing is written, so a file this process may not update is
  // refused already at the read.
  int fd = open(host.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return DosError(errno, kAccessDenied);
  size_t got = 0;
  int result = Injected("read", host);
  while (result == kOk && got < kRecordSize) {
    ssize_t n = read(fd, record + got, kRecordSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = DosError(errno, kReadPastEnd);
    // A file shorter than one record is an error, and record may then be partly filled. Bytes
    // beyond the first record are ignored.
    if (n == 0) result = kReadPastEnd;
    if (n > 0) got += static_cast<size_t>(n);
  }
  if (result == kOk) result = Injected("close", host);
  int closed = CloseFd(fd, kReadPastEnd);
  return result ? result : closed;
}

// Writes the record to a scratch file beside the target, syncs and closes it, and only then
// renames it over the target. Syncing after the rename could let a crash leave the new name on
// incomplete data. Until the rename the old file is untouched.
int ReplaceWithRecord(const ShortText& path, const uint8_t (&record)[kRecordSize]) {
  std::string host;
  if (int e = OpenHost(path, host)) return e;
  struct stat st;
  if (stat(host.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || IsReadOnly(st))) return kAccessDenied;
  std::string scratch = ScratchNameFor(host);
  if (int e = Injected("create", scratch)) return e;
  int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return DosError(errno, kAccessDenied);
  int result = Injected("write", scratch);
  if (result == kOk) result = WriteAll(fd, reinterpret_cast<const char*>(record), kRecordSize);
  if (result == kOk) result = Injected("sync", scratch);
  if (result == kOk && fsync(fd) != 0) result = DosError(errno, kDiskWriteError);
  if (result == kOk) result = Injected("close", scratch);
  // Runs on success and failure alike, so the descriptor is never leaked; its error counts only
  // when nothing failed earlier.
  int closed = CloseFd(fd, kDiskWriteError);
  if (result == kOk) result = closed;
  if (result == kOk) result = Injected("replace", host);
  if (result == kOk && rename(scratch.c_str(), host.c_str()) != 0) result = DosError(errno, kAccessDenied);
  // Any failure up to the rename removes the scratch file, so a failed attempt does not leave it
  // lying beside the target.
  if (result != kOk) {
    unlink(scratch.c_str());
    return result;
  }
  SyncDirectoryOf(host);
  return kOk;
}

// ---- Whole files ------------------------------------------------------------

int ReplaceFile(const ShortText& from, const ShortText& to) {
  std::string host_from, host_to;
  if (int e = OpenHost(from, host_from)) return e;
  if (int e = OpenHost(to, host_to)) return e;
  struct stat st;
  // rename asks for write access to the directory, not to the file it replaces, so the read-only
  // mark has to be honoured by hand. A missing target is fine.
  if (stat(host_to.c_str(), &st) == 0 && IsReadOnly(st)) return kAccessDenied;
  if (int e = Injected("replace", host_to)) return e;
  if (rename(host_from.c_str(), host_to.c_str()) != 0) return DosError(errno, kAccessDenied);
  // The list's data was flushed before the rename, so a crash leaves the old
  // list or the new one, whole. The rename itself reaches the disk with the
  // journal, at the latest with the stamp's own directory sync at the end of
  // the run; a sync per list would double the cost of every rewrite.
  return kOk;
}

int IdentifyFile(const ShortText& path, FileIdentity& identity) {
  struct stat st;
  if (int e = StatusOf(path, "identify", st)) return e;
  // Device and inode together name the file itself, so two paths to one file agree on them; size
  // and time show whether its content may have changed.
  identity.device = static_cast<uint64_t>(st.st_dev);
  identity.inode = static_cast<uint64_t>(st.st_ino);
  identity.size = static_cast<uint64_t>(st.st_size);
  identity.modified_seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  identity.modified_nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return kOk;
}

int LinkTarget(const ShortText& path, ShortText& target) {
  std::string host;
  if (int e = OpenHost(path, host)) return e;
  if (int e = Injected("resolve", host)) return e;
  struct stat st;
  // Anything but a link, a missing file included, is its own target and returns kOk. Only a link
  // in the last component counts here.
  if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    target = path;
    return kOk;
  }
  // With a null buffer realpath allocates the result, which must be freed. A link that points
  // nowhere fails here.
  char* real = realpath(host.c_str(), nullptr);
  if (!real) return DosError(errno, kFileNotFound);
  std::string dos_form = ToDosForm(real);
  free(real);
  // Refused rather than cut, since a shortened path would name another file.
  if (dos_form.size() > ShortText::kMax) return kPathNotFound;
  target.Assign(dos_form);
  return kOk;
}

// Links are followed, so a link to a regular file counts; any failure gives false.
bool IsPlainFile(const ShortText& path) {
  struct stat st;
  return StatusOf(path, "stat", st) == kOk && S_ISREG(st.st_mode);
}

}  // namespace dos
