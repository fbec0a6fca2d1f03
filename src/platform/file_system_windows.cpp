#include <windows.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/break_flag.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/host_text.h"

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// Numbers of the Windows SDK that mingw-w64's headers leave out.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Windows keeps DOS's error numbers: GetLastError's 2, 3, 4 and 5 are the
// numbers the run reports. The rest are folded into those as DOS would have
// met them, and `fallback` is the number for failures DOS has no better word
// for: a read fault on reads, a write fault on writes.
int DosError(DWORD err, int fallback) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME:  // a loop of symbolic links
    case ERROR_CANT_ACCESS_FILE:
      return kAccessDenied;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case kErrorDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
      return kDiskWriteError;
    default:
      return fallback;
  }
}

// The system's own words for an error, in UTF-8, without the closing line end.
std::string SystemWords(DWORD err) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words;
  if (n > 0 && text) {
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ' || text[n - 1] == L'.')) --n;
    words = Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), n));
  }
  if (text) LocalFree(text);
  if (words.empty()) words = "system error " + std::to_string(err);
  return words;
}

std::string Narrow(const std::wstring& host) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(host.data()), host.size()));
}

// True when `host` names a drive ("X:...", "\\?\X:...") that has no root: no
// such drive on this machine.
bool OnMissingDrive(const std::wstring& host) {
  size_t at = host.rfind(L"\\\\?\\", 0) == 0 ? 4 : 0;
  if (host.size() < at + 2 || host[at + 1] != L':') return false;
  wchar_t root[] = {host[at], L':', L'\\', L'\0'};
  return GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

Status SystemError(DWORD err, int fallback, const char* operation, std::string_view path, const std::wstring& host) {
  // As DOS says of a drive that is not there, whatever the system's word for
  // it (Windows and wine differ).
  if (OnMissingDrive(host)) {
    return Status::IoError(kPathNotFound, operation, path, Narrow(host), "there is no such drive");
  }
  return Status::IoError(DosError(err, fallback), operation, path, Narrow(host), SystemWords(err));
}

Status Refused(int code, const char* operation, std::string_view path, const std::wstring& host, const char* why) {
  return Status::IoError(code, operation, path, Narrow(host), why);
}

// ---- Waiting ------------------------------------------------------------------

constexpr DWORD kPollMillis = 20;

// Another program holding a file for a moment (a node appending an upload, a
// virus scanner, the search indexer) makes Windows refuse an open, a read or
// a rename that would go through a moment later; POSIX never refuses those.
// They are tried again for this long before the refusal is the run's.
constexpr DWORD kContendedMillis = 2000;

bool Contended(DWORD err) { return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION; }

// Runs `attempt` (true on success) until it succeeds, fails otherwise than
// by contention (or, with `denied_too`, a refusal a holder may cause), the
// time is up or a break comes. The last error is in GetLastError.
template <typename Attempt>
bool WhileContended(Attempt attempt, bool denied_too = false) {
  ULONGLONG until = GetTickCount64() + kContendedMillis;
  for (;;) {
    if (attempt()) return true;
    DWORD err = GetLastError();
    if (!(Contended(err) || (denied_too && err == ERROR_ACCESS_DENIED)) || GetTickCount64() >= until ||
        HostBreakRequested()) {
      SetLastError(err);
      return false;
    }
    Sleep(kPollMillis);
  }
}

// ---- Facts about files --------------------------------------------------------

// DOS's read-only attribute is Windows' own. It is tested by hand before
// every write, since a program run as root under wine may write and replace
// such a file anyway (Windows itself refuses, with the same 5).
bool IsReadOnly(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Seconds and nanoseconds since 1970 of a time in 100 ns ticks since 1601.
void SplitFileTime(const FILETIME& time, int64_t& seconds, int64_t& nanoseconds) {
  constexpr int64_t kTicksPerSecond = 10000000;
  constexpr int64_t kTicksFrom1601To1970 = 116444736000000000;
  int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) -
                  kTicksFrom1601To1970;
  seconds = ticks / kTicksPerSecond;
  int64_t rest = ticks % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  nanoseconds = rest * 100;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  SplitFileTime(info.ftLastWriteTime, identity.modified_seconds, identity.modified_nanoseconds);
  return identity;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle for asking about a file and nothing else: it needs no share mode
// another holder allows, so a list open anywhere can still be looked at.
HANDLE OpenToQuery(const std::wstring& host, bool follow_links) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(host.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

struct HostFacts {
  BY_HANDLE_FILE_INFORMATION info;
  bool is_link;
};

// What `host` is. False, with the error in GetLastError, when it cannot be
// looked at (a missing file among them).
bool QueryFacts(const std::wstring& host, bool follow_links, HostFacts& facts) {
  HANDLE h = OpenToQuery(host, follow_links);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(h, &facts.info) != 0;
  facts.is_link = false;
  if (ok && (facts.info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Only a symbolic link stands for another file; other reparse points
    // (cloud placeholders, deduplicated files) are the file itself.
    FILE_ATTRIBUTE_TAG_INFO tag;
    facts.is_link = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
                    tag.ReparseTag == IO_REPARSE_TAG_SYMLINK;
  }
  DWORD err = GetLastError();
  CloseHandle(h);
  SetLastError(err);
  return ok;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// ---- DOS paths -----------------------------------------------------------------

std::wstring Wide(std::string_view text) {
  std::u16string wide = PathToUtf16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The long form of a path ("\\?\C:\...", "\\?\UNC\server\share\..."): whole,
// with no '.', '..' or '/', and taken by the system as it stands.
std::wstring LongForm(const std::wstring& host) {
  if (host.rfind(L"\\\\?\\", 0) == 0) return host;
  DWORD n = GetFullPathNameW(host.c_str(), 0, nullptr, nullptr);
  if (n == 0) return host;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(host.c_str(), n, full.data(), nullptr);
  full.resize(n);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A path past MAX_PATH reaches the system only in its long form.
std::wstring LongFormIfNeeded(const std::wstring& host) { return host.size() < MAX_PATH - 12 ? host : LongForm(host); }

// As ResolveDosPath, in UTF-16.
std::wstring Resolve(const DriveMap& drives, std::string_view dos_path) {
  std::string path(dos_path);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  // "\\server\share\..." and "\\?\C:\..." are the host's own: never mapped.
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':' && path.rfind("\\\\", 0) != 0) {
    const std::string& root = drives.Root(path[0]);
    if (!root.empty()) {
      std::wstring host = Wide(root);
      for (wchar_t& c : host) {
        if (c == L'/') c = L'\\';
      }
      // "C:FILES.BBS" is relative to the drive's current directory, its root here.
      size_t rest = 2;
      while (rest < path.size() && path[rest] == '\\') ++rest;
      if (rest < path.size()) {
        if (host.back() != L'\\') host += L'\\';
        host += Wide(std::string_view(path).substr(rest));
      }
      return LongFormIfNeeded(host);
    }
  }
  return LongFormIfNeeded(Wide(path));
}

// The last component of `host` as the directory holds it, so that a file
// replaced keeps its name's case; `host` itself when there is none.
std::wstring OnDiskName(const std::wstring& host) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(host.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return host;
  FindClose(search);
  size_t slash = host.find_last_of(L"\\:");
  size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  std::wstring name = host.substr(start);
  std::wstring on_disk = found.cFileName;
  // Only a change of case: a short name (FILES~1.BBS) matched is left alone.
  if (on_disk.size() != name.size() ||
      CompareStringOrdinal(on_disk.c_str(), static_cast<int>(on_disk.size()), name.c_str(),
                           static_cast<int>(name.size()), TRUE) != CSTR_EQUAL) {
    return host;
  }
  return host.substr(0, start) + on_disk;
}

// ---- Files ---------------------------------------------------------------------

// The files this process holds locked, by volume and file index. Windows'
// locks are mandatory: a handle opened anew on a locked file cannot read it,
// even in the process that holds the lock, so a list a batch holds is read
// through a copy of the locking handle.
using FileKey = std::pair<DWORD, uint64_t>;

FileKey KeyOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

struct LockedFiles {
  std::mutex mutex;
  std::map<FileKey, HANDLE> held;
};

LockedFiles& Locked() {
  static LockedFiles files;
  return files;
}

void NoteLocked(HANDLE h, bool held) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return;
  std::lock_guard<std::mutex> guard(Locked().mutex);
  if (held) {
    Locked().held[KeyOf(info)] = h;
  } else {
    Locked().held.erase(KeyOf(info));
  }
}

// A handle that reads `h`'s file from its start: `h` itself when this
// process holds no lock on it (the caller keeps it), else a copy of the
// locking handle (`h` is then closed). The copy shares the file's position
// with the lock's handle, whose every reader seeks before it reads.
HANDLE ReadableDespiteOwnLock(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return h;
  HANDLE lock = INVALID_HANDLE_VALUE;
  {
    std::lock_guard<std::mutex> guard(Locked().mutex);
    auto it = Locked().held.find(KeyOf(info));
    if (it == Locked().held.end()) return h;
    lock = it->second;
  }
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), lock, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return h;
  }
  LARGE_INTEGER start = {};
  SetFilePointerEx(copy, start, nullptr, FILE_BEGIN);
  CloseHandle(h);
  return copy;
}

enum class Kind { kDisk, kPipe, kConsole, kOther };

Kind KindOf(HANDLE h) {
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
      return Kind::kDisk;
    case FILE_TYPE_PIPE:
      return Kind::kPipe;
    case FILE_TYPE_CHAR: {
      DWORD mode;
      return GetConsoleMode(h, &mode) ? Kind::kConsole : Kind::kOther;
    }
    default:
      return Kind::kOther;
  }
}

// A read that may wait for a writer (a pipe, the console), made on a thread
// of its own: a break comes on another thread, and nothing it can do wakes a
// ReadFile blocked there (wine cancels none, and cannot look into a pipe a
// shell made). The run's thread waits for the read or the break, whichever
// is first; after a break the read is left to the process's end.
class WaitingRead {
 public:
  explicit WaitingRead(HANDLE h) : h_(h) {}
  // Only once no read is blocked: see Blocked.
  ~WaitingRead() {
    if (thread_) {
      want_ = 0;
      SetEvent(asked_);
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      CloseHandle(asked_);
      CloseHandle(answered_);
      delete[] buffer_;
    }
  }

  // True while a read a break gave up on is still blocked: the object is
  // then the thread's, to the process's end.
  bool Blocked() const { return blocked_; }

  // False, with `broken` set, when a break came first.
  bool Read(char* buffer, size_t n, DWORD& done, DWORD& err, bool& broken) {
    broken = false;
    if (!thread_ && !Start()) {
      err = GetLastError();
      return false;
    }
    want_ = static_cast<DWORD>(n < kBufferSize ? n : kBufferSize);
    SetEvent(asked_);
    blocked_ = true;
    while (WaitForSingleObject(answered_, kPollMillis) == WAIT_TIMEOUT) {
      if (HostBreakRequested()) {
        broken = true;
        return false;
      }
    }
    blocked_ = false;
    memcpy(buffer, buffer_, done_);
    done = done_;
    err = err_;
    return ok_;
  }

 private:
  static constexpr size_t kBufferSize = 256 * 1024;

  bool Start() {
    asked_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    answered_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    buffer_ = new char[kBufferSize];
    thread_ = CreateThread(nullptr, 0, &WaitingRead::Serve, this, 0, nullptr);
    return thread_ != nullptr;
  }

  static DWORD WINAPI Serve(void* self) {
    auto* read = static_cast<WaitingRead*>(self);
    for (;;) {
      WaitForSingleObject(read->asked_, INFINITE);
      if (read->want_ == 0) return 0;
      read->done_ = 0;
      read->ok_ = ReadFile(read->h_, read->buffer_, read->want_, &read->done_, nullptr) != 0;
      read->err_ = read->ok_ ? 0 : GetLastError();
      SetEvent(read->answered_);
    }
  }

  HANDLE h_;
  HANDLE thread_ = nullptr;
  HANDLE asked_ = nullptr;
  HANDLE answered_ = nullptr;
  char* buffer_ = nullptr;
  DWORD want_ = 0;
  DWORD done_ = 0;
  DWORD err_ = 0;
  bool ok_ = false;
  bool blocked_ = false;
};

class WindowsReadableFile : public UpdatableFile {
 public:
  WindowsReadableFile(HANDLE h, bool owned, bool locked, std::string_view path, std::wstring host)
      : h_(h), owned_(owned), locked_(locked), kind_(KindOf(h)), path_(path), host_(std::move(host)) {}
  // Written through, unbuffered: a file given up without Close keeps all it
  // was given.
  ~WindowsReadableFile() override { Close().IgnoreError(); }

  Status Read(char* buffer, size_t n, size_t* got) override {
    *got = 0;
    if (broken_) return Status();
    DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD done = 0;
    bool ok;
    DWORD err = 0;
    if (kind_ == Kind::kDisk || (kind_ == Kind::kPipe && HasBytes())) {
      ok = WhileContended([&] { return ReadFile(h_, buffer, want, &done, nullptr) != 0; });
      if (!ok) err = GetLastError();
    } else {
      // A break ends the file here, so the run sees it at its next line.
      if (!waiting_) waiting_ = std::make_unique<WaitingRead>(h_);
      ok = waiting_->Read(buffer, want, done, err, broken_);
      if (broken_) return Status();
    }
    if (ok) {
      *got = done;
      return Status();
    }
    // The writer closed the pipe, or the console gave way to a break.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF || err == ERROR_OPERATION_ABORTED) return Status();
    return SystemError(err, kReadPastEnd, "read", path_, host_);
  }

  bool WouldWait() override { return (kind_ == Kind::kPipe || kind_ == Kind::kConsole) && WouldWaitNow(); }

  bool IsOnDisk() override { return kind_ == Kind::kDisk; }

  Status Seek(uint64_t offset) override {
    if (kind_ != Kind::kDisk) return Refused(kReadPastEnd, "seek", path_, host_, "it is not a file on disk");
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(h_, to, nullptr, FILE_BEGIN))
      return SystemError(GetLastError(), kReadPastEnd, "seek", path_, host_);
    return Status();
  }

  Status ReadAt(uint64_t offset, char* buffer, size_t n, size_t* got) override {
    *got = 0;
    if (kind_ != Kind::kDisk) return Refused(kReadPastEnd, "read", path_, host_, "it is not a file on disk");
    // A read at an offset moves a synchronous handle's file pointer: it is
    // put back where Read had it.
    LARGE_INTEGER zero = {}, was;
    if (!SetFilePointerEx(h_, zero, &was, FILE_CURRENT))
      return SystemError(GetLastError(), kReadPastEnd, "read", path_, host_);
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD done = 0;
    bool ok = WhileContended([&] { return ReadFile(h_, buffer, want, &done, &at) != 0; });
    DWORD err = GetLastError();
    SetFilePointerEx(h_, was, nullptr, FILE_BEGIN);
    if (!ok && err != ERROR_HANDLE_EOF) return SystemError(err, kReadPastEnd, "read", path_, host_);
    *got = ok ? done : 0;
    return Status();
  }

  Status WriteAt(uint64_t offset, std::string_view bytes) override {
    if (kind_ != Kind::kDisk) return Refused(kDiskWriteError, "write", path_, host_, "it is not a file on disk");
    // As ReadAt: the file pointer goes back where Read had it.
    LARGE_INTEGER zero = {}, was;
    if (!SetFilePointerEx(h_, zero, &was, FILE_CURRENT))
      return SystemError(GetLastError(), kDiskWriteError, "write", path_, host_);
    Status result;
    while (!bytes.empty() && result.ok()) {
      OVERLAPPED at = {};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD want = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
      DWORD done = 0;
      if (!WhileContended([&] { return WriteFile(h_, bytes.data(), want, &done, &at) != 0; })) {
        result = SystemError(GetLastError(), kDiskWriteError, "write", path_, host_);
      } else if (done == 0) {
        result = Refused(kDiskWriteError, "write", path_, host_, "nothing could be written");
      }
      bytes.remove_prefix(done);
      offset += done;
    }
    SetFilePointerEx(h_, was, nullptr, FILE_BEGIN);
    return result;
  }

  Status Sync() override {
    if (!FlushFileBuffers(h_)) return SystemError(GetLastError(), kDiskWriteError, "sync", path_, host_);
    return Status();
  }

  Status Identify(FileIdentity* identity) override {
    if (kind_ != Kind::kDisk) return Refused(kAccessDenied, "identify", path_, host_, "it is not a file on disk");
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h_, &info))
      return SystemError(GetLastError(), kReadPastEnd, "identify", path_, host_);
    *identity = IdentityOf(info);
    return Status();
  }

  Status Close() override {
    if (h_ == INVALID_HANDLE_VALUE) return Status();
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    if (waiting_ && waiting_->Blocked()) {
      (void)waiting_.release();
    } else {
      waiting_.reset();
    }
    if (!owned_) return Status();
    // Windows frees a closed file's locks only when it gets round to it: the
    // lock is given up first, so a waiting node has the list at once.
    if (locked_) {
      NoteLocked(h, false);
      OVERLAPPED whole = {};
      UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
    }
    if (!CloseHandle(h)) return SystemError(GetLastError(), kReadPastEnd, "close", path_, host_);
    return Status();
  }

 private:
  bool WouldWaitNow() {
    if (kind_ == Kind::kConsole) return WaitForSingleObject(h_, 0) == WAIT_TIMEOUT;
    DWORD available = 0;
    // A broken pipe does not wait: the read that follows finds its end.
    return PeekNamedPipe(h_, nullptr, 0, nullptr, &available, nullptr) && available == 0;
  }

  bool HasBytes() {
    DWORD available = 0;
    return PeekNamedPipe(h_, nullptr, 0, nullptr, &available, nullptr) && available > 0;
  }

  HANDLE h_;
  bool owned_;
  bool locked_;
  Kind kind_;
  std::string path_;
  std::wstring host_;
  std::unique_ptr<WaitingRead> waiting_;
  bool broken_ = false;  // a break ended a wait: the file is at its end
};

class WindowsWritableFile : public WritableFile {
 public:
  WindowsWritableFile(HANDLE h, std::string_view path, std::wstring host)
      : h_(h), path_(path), host_(std::move(host)) {}
  ~WindowsWritableFile() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }

  Status Append(std::string_view bytes) override {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
      DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
      DWORD done = 0;
      if (!WriteFile(h_, p, want, &done, nullptr))
        return SystemError(GetLastError(), kDiskWriteError, "write", path_, host_);
      if (done == 0) return Refused(kDiskWriteError, "write", path_, host_, "nothing could be written");
      p += done;
      n -= done;
    }
    return Status();
  }

  Status Sync() override {
    if (!FlushFileBuffers(h_)) return SystemError(GetLastError(), kDiskWriteError, "sync", path_, host_);
    return Status();
  }

  Status Close() override {
    if (h_ == INVALID_HANDLE_VALUE) return Status();
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) return SystemError(GetLastError(), kDiskWriteError, "close", path_, host_);
    return Status();
  }

 private:
  HANDLE h_;
  std::string path_;
  std::wstring host_;
};

// ---- Locks ---------------------------------------------------------------------

// How many times a lock is taken afresh when the file under it keeps being
// replaced by another writer.
constexpr int kLockRounds = 100;

// Locks the whole file exclusively, as a DOS emulator maps a DOS lock and as
// native boards lock: range 0 to the end of all offsets. Windows' locks are
// mandatory, so while it is held other handles (this program's too) can
// neither read nor write the file; only the locking handle can. With `wait`
// the lock is tried in short steps, since a blocking LockFileEx cannot be
// woken by a break; `locked` is false, with no error, when `wait` is not set
// and another holder has it. A wait lasts at most `wait_millis`: a node that
// holds a list longer has hung, and the run ends (5) rather than hold the
// board's lock, and every later run, behind it.
Status LockWhole(HANDLE h, bool wait, uint64_t wait_millis, std::string_view path, const std::wstring& host,
                 bool& locked) {
  locked = false;
  const ULONGLONG until = GetTickCount64() + wait_millis;
  for (;;) {
    OVERLAPPED whole = {};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
      locked = true;
      return Status();
    }
    DWORD err = GetLastError();
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING)
      return SystemError(err, kAccessDenied, "lock", path, host);
    if (!wait) return Status();
    if (HostBreakRequested()) return Status::Break();
    if (GetTickCount64() >= until) {
      std::string why =
          "another program has held it locked for " +
          (wait_millis % 1000 ? std::to_string(wait_millis) + " ms" : std::to_string(wait_millis / 1000) + " seconds") +
          ", longer than a node takes to write a list";
      return Refused(kAccessDenied, "lock", path, host, why.c_str());
    }
    Sleep(kPollMillis);
  }
}

class WindowsFileLock : public FileLock {
 public:
  WindowsFileLock(HANDLE h, std::string_view path, std::wstring host) : h_(h), path_(path), host_(std::move(host)) {}
  ~WindowsFileLock() override {
    OVERLAPPED whole = {};
    UnlockFileEx(h_, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(h_);
  }

  Status StillHeld() override {
    BY_HANDLE_FILE_INFORMATION held;
    HostFacts named;
    if (!GetFileInformationByHandle(h_, &held)) return SystemError(GetLastError(), kAccessDenied, "lock", path_, host_);
    if (!QueryFacts(host_, false, named) || !SameFile(held, named.info)) {
      return Refused(kAccessDenied, "lock", path_, host_,
                     "the board's lock file was removed or replaced while this run held it, so another run may "
                     "be counting on the board");
    }
    return Status();
  }

 private:
  HANDLE h_;
  std::string path_;
  std::wstring host_;
};

// ---- The file system -----------------------------------------------------------

class WindowsFileSystem : public FileSystem {
 public:
  explicit WindowsFileSystem(const DriveMap& drives) : drives_(drives) {}

  Status OpenForReading(PathArg path, std::unique_ptr<ReadableFile>* file) override {
    if (path.Empty()) {
      *file = std::make_unique<WindowsReadableFile>(GetStdHandle(STD_INPUT_HANDLE), false, false, "", L"");
      return Status();
    }
    std::wstring host;
    if (Status s = Locate(path, "open", host); !s.ok()) return s;
    HANDLE h = INVALID_HANDLE_VALUE;
    // Shared every way: nodes go on reading and appending to a list while it
    // is searched, and may rename a new list over it.
    bool opened = WhileContended([&] {
      h = CreateFileW(host.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                      nullptr);
      return h != INVALID_HANDLE_VALUE;
    });
    if (!opened) {
      DWORD err = GetLastError();
      if (err == ERROR_ACCESS_DENIED && IsDirectory(GetFileAttributesW(host.c_str()))) {
        return Refused(kAccessDenied, "open", path.View(), host, "it is a directory");
      }
      return SystemError(err, kAccessDenied, "open", path.View(), host);
    }
    h = ReadableDespiteOwnLock(h);
    *file = std::make_unique<WindowsReadableFile>(h, true, false, path.View(), host);
    return Status();
  }

  bool CanReplaceOpenFiles() override { return false; }

  Status OpenForUpdate(PathArg path, std::unique_ptr<ReadableFile>* file) override {
    std::wstring host;
    if (Status s = Locate(path, "open", host); !s.ok()) return s;
    DWORD attributes = GetFileAttributesW(host.c_str());
    if (IsDirectory(attributes)) return Refused(kAccessDenied, "open", path.View(), host, "it is a directory");
    if (IsReadOnly(attributes)) return Refused(kAccessDenied, "open", path.View(), host, "it is read-only");
    HANDLE h = INVALID_HANDLE_VALUE;
    bool opened = WhileContended([&] {
      h = CreateFileW(host.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
      return h != INVALID_HANDLE_VALUE;
    });
    if (!opened) return SystemError(GetLastError(), kAccessDenied, "open", path.View(), host);
    *file = std::make_unique<WindowsReadableFile>(h, true, false, path.View(), host);
    return Status();
  }

  Status CreateForWriting(PathArg path, std::unique_ptr<WritableFile>* file) override {
    std::wstring host;
    if (Status s = Locate(path, "create", host); !s.ok()) return s;
    HostFacts facts;
    if (QueryFacts(host, false, facts)) {
      DWORD attributes = facts.info.dwFileAttributes;
      if (facts.is_link) return Refused(kAccessDenied, "create", path.View(), host, "it is a symbolic link");
      if (IsDirectory(attributes)) return Refused(kAccessDenied, "create", path.View(), host, "it is a directory");
      if (IsReadOnly(attributes)) return Refused(kAccessDenied, "create", path.View(), host, "it is read-only");
    }
    // Opened and then emptied, rather than created afresh: CREATE_ALWAYS
    // refuses a hidden or system file that DOS would simply rewrite. The link
    // itself is opened, never followed, should one appear after the look.
    HANDLE h = INVALID_HANDLE_VALUE;
    bool opened = WhileContended([&] {
      h = CreateFileW(host.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      return h != INVALID_HANDLE_VALUE;
    });
    if (!opened) return SystemError(GetLastError(), kAccessDenied, "create", path.View(), host);
    if (!SetEndOfFile(h)) {
      Status s = SystemError(GetLastError(), kAccessDenied, "create", path.View(), host);
      CloseHandle(h);
      return s;
    }
    *file = std::make_unique<WindowsWritableFile>(h, path.View(), host);
    return Status();
  }

  Status CreateReplacement(PathArg path, PathArg original, std::unique_ptr<WritableFile>* file,
                           bool* owner_kept) override {
    // A new file is owned by whoever makes it and takes its permissions from
    // the directory, as the list did: there is no owner to carry over.
    *owner_kept = true;
    std::wstring host, original_host;
    if (Status s = Locate(path, "create", host); !s.ok()) return s;
    // The list's own attributes (hidden, system, archive, not indexed) go
    // with it; read-only does not, or the new list could not be written.
    DWORD kept = FILE_ATTRIBUTE_NORMAL;
    HostFacts like;
    if (!original.Empty() && Locate(original, "create", original_host).ok() && QueryFacts(original_host, true, like) &&
        !IsDirectory(like.info.dwFileAttributes)) {
      DWORD carried = like.info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (carried) kept = carried;
    }
    // CREATE_NEW: a file already under the name is someone else's (or a dead
    // run's, which the caller clears first); it is never written into.
    HANDLE h = INVALID_HANDLE_VALUE;
    bool made = WhileContended([&] {
      h = CreateFileW(host.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      kept | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      return h != INVALID_HANDLE_VALUE;
    });
    if (!made) {
      DWORD err = GetLastError();
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) {
        return Refused(kAccessDenied, "create", path.View(), host, "a file of that name is there");
      }
      return SystemError(err, kAccessDenied, "create", path.View(), host);
    }
    *file = std::make_unique<WindowsWritableFile>(h, path.View(), host);
    return Status();
  }

  Status OpenLocked(PathArg path, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) override {
    *busy = false;
    std::wstring host;
    // Each round takes the lock on the file the name leads to; a writer that
    // renamed its new list over it meanwhile leaves this lock on a file no
    // longer the list, so the round is repeated on the new one.
    for (int round = 0; round < kLockRounds; ++round) {
      if (Status s = Locate(path, "lock", host); !s.ok()) return s;
      if (IsReadOnly(GetFileAttributesW(host.c_str()))) {
        return Refused(kAccessDenied, "lock", path.View(), host, "it is read-only");
      }
      HANDLE h = INVALID_HANDLE_VALUE;
      bool opened = WhileContended([&] {
        h = CreateFileW(host.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        return h != INVALID_HANDLE_VALUE;
      });
      if (!opened) return SystemError(GetLastError(), kAccessDenied, "lock", path.View(), host);
      bool locked = false;
      if (Status s = LockWhole(h, wait, lock_wait_millis_, path.View(), host, locked); !s.ok() || !locked) {
        CloseHandle(h);
        *busy = s.ok();
        return s;
      }
      BY_HANDLE_FILE_INFORMATION held;
      HostFacts named;
      if (GetFileInformationByHandle(h, &held) && QueryFacts(host, true, named) && SameFile(held, named.info)) {
        NoteLocked(h, true);
        *file = std::make_unique<WindowsReadableFile>(h, true, true, path.View(), host);
        return Status();
      }
      OVERLAPPED whole = {};
      UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
      CloseHandle(h);
    }
    return Refused(kAccessDenied, "lock", path.View(), host, "the file was replaced on every attempt to lock it");
  }

  Status LockBoard(PathArg path, const std::function<void()>& on_wait, std::unique_ptr<FileLock>* lock) override {
    std::wstring host;
    if (Status s = Locate(path, "lock", host); !s.ok()) return s;
    HANDLE h = INVALID_HANDLE_VALUE;
    bool opened = WhileContended([&] {
      h = CreateFileW(host.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      return h != INVALID_HANDLE_VALUE;
    });
    if (!opened) return SystemError(GetLastError(), kAccessDenied, "lock", path.View(), host);
    // Held by the open handle, so nothing else this run opens or closes can
    // drop it, and let go by Windows however the process ends.
    bool locked = false;
    Status s = LockWhole(h, false, 0, path.View(), host, locked);
    if (s.ok() && !locked) {
      if (on_wait) on_wait();
      // Runs wait for each other as long as it takes: the one ahead is
      // counting, and a break ends the wait.
      s = LockWhole(h, true, UINT64_MAX / 2, path.View(), host, locked);
    }
    if (!s.ok()) {
      CloseHandle(h);
      return s;
    }
    *lock = std::make_unique<WindowsFileLock>(h, path.View(), host);
    return Status();
  }

  Status ReplaceFile(PathArg from, PathArg to) override {
    std::wstring host_from, host_to;
    if (Status s = Locate(from, "replace", host_from); !s.ok()) return s;
    if (Status s = Locate(to, "replace", host_to); !s.ok()) return s;
    if (IsReadOnly(GetFileAttributesW(host_to.c_str()))) {
      return Refused(kAccessDenied, "replace", to.View(), host_to, "it is read-only");
    }
    host_to = OnDiskName(host_to);
    // Write-through: the rename is on disk when the call returns. The new
    // list keeps its own file, so the identity it was written with is the
    // list's from now on.
    if (WhileContended([&] { return Rename(host_from, host_to); }, true)) return Status();
    return SystemError(GetLastError(), kAccessDenied, "replace", to.View(), host_to);
  }

  Status RemoveFile(PathArg path) override {
    std::wstring host;
    if (Status s = Locate(path, "remove", host); !s.ok()) return s;
    if (WhileContended([&] { return DeleteFileW(host.c_str()) != 0; })) return Status();
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return Status();
    return SystemError(err, kAccessDenied, "remove", path.View(), host);
  }

  // Windows offers no flush of a directory to an ordinary program, and needs
  // none here: the rename was written through where MoveFileExW made it, and
  // NTFS journals every rename in order, so once a later file is on disk
  // (each is flushed before it is renamed) an earlier rename is too.
  Status SyncDirectoryOf(PathArg path) override {
    std::wstring host;
    return Locate(path, "sync", host);
  }

  Status LookAt(PathArg path, FileFacts* facts) override {
    *facts = FileFacts();
    std::wstring host;
    if (Status s = Locate(path, "stat", host); !s.ok()) return s;
    HostFacts found;
    if (!QueryFacts(host, false, found)) {
      DWORD err = GetLastError();
      if (err == ERROR_FILE_NOT_FOUND) return Status();
      return SystemError(err, kAccessDenied, "stat", path.View(), host);
    }
    facts->exists = true;
    facts->is_link = found.is_link;
    facts->is_directory = !found.is_link && IsDirectory(found.info.dwFileAttributes);
    facts->read_only = !found.is_link && IsReadOnly(found.info.dwFileAttributes);
    facts->identity = IdentityOf(found.info);
    return Status();
  }

  Status IdentifyFile(PathArg path, FileIdentity* identity) override {
    std::wstring host;
    if (Status s = Locate(path, "identify", host); !s.ok()) return s;
    HostFacts found;
    if (!QueryFacts(host, true, found))
      return SystemError(GetLastError(), kFileNotFound, "identify", path.View(), host);
    *identity = IdentityOf(found.info);
    return Status();
  }

  Status LinkTarget(PathArg path, std::string* target) override {
    std::wstring host;
    if (Status s = Locate(path, "resolve", host); !s.ok()) return s;
    HostFacts found;
    if (!QueryFacts(host, false, found) || !found.is_link) {
      target->assign(path.View());
      return Status();
    }
    HANDLE h = OpenToQuery(host, true);
    if (h == INVALID_HANDLE_VALUE) return SystemError(GetLastError(), kFileNotFound, "resolve", path.View(), host);
    // Asked once for the length, then for the path: a long path is the
    // host's to have.
    std::wstring final_path(MAX_PATH, L'\0');
    DWORD n =
        GetFinalPathNameByHandleW(h, final_path.data(), static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
    if (n >= final_path.size()) {
      final_path.resize(n + 1);
      n = GetFinalPathNameByHandleW(h, final_path.data(), static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
    }
    DWORD err = GetLastError();
    CloseHandle(h);
    if (n == 0 || n >= final_path.size()) return SystemError(err, kFileNotFound, "resolve", path.View(), host);
    // The long form ("\\?\C:\...") is the host's own path: no drive mapping
    // applies to it.
    *target = Narrow(final_path.substr(0, n));
    return Status();
  }

  bool IsPlainFile(PathArg path) override {
    std::wstring host;
    if (!Locate(path, "stat", host).ok()) return false;
    DWORD attributes = GetFileAttributesW(host.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      HostFacts found;
      if (!QueryFacts(host, true, found)) return false;
      attributes = found.info.dwFileAttributes;
    }
    return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
  }

  Status ListNames(PathArg directory, std::vector<std::string>* names) override {
    names->clear();
    std::wstring host = L".";
    if (!directory.Empty()) {
      if (Status s = Locate(directory, "list", host); !s.ok()) return s;
    }
    std::wstring pattern = host;
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      if (err == ERROR_FILE_NOT_FOUND) return Status();
      return SystemError(err, kPathNotFound, "list", directory.View(), host);
    }
    do {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names->push_back(Narrow(name));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return Status();
  }

  std::string ScratchTag() override { return std::to_string(GetCurrentProcessId()); }
  void LimitListLockWait(uint64_t millis) override { lock_wait_millis_ = millis; }

 private:
  // The host path of `path`: 2 for an empty one, 3 for one holding a NUL.
  Status Locate(PathArg path, const char* operation, std::wstring& host) {
    if (path.Empty()) return Refused(kFileNotFound, operation, "", L"", "no file name was given");
    // The system would end the name at the NUL and act on another file.
    if (path.View().find('\0') != std::string_view::npos) {
      return Refused(kPathNotFound, operation, path.View(), L"", "the path holds a NUL byte");
    }
    host = Resolve(drives_, path.View());
    return Status();
  }

  // Renames `from` over `to`. A list another handle has open (this run's
  // lock, a node reading it with FILE_SHARE_DELETE) cannot be replaced by
  // MoveFileExW; Windows 10 and later can, with POSIX semantics, as Linux does.
  static bool Rename(const std::wstring& from, const std::wstring& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    DWORD err = GetLastError();
    if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || IsDirectory(GetFileAttributesW(to.c_str()))) {
      return false;
    }
    if (RenameOverOpenFile(from, to)) return true;
    SetLastError(err);
    return false;
  }

  static bool RenameOverOpenFile(const std::wstring& from, const std::wstring& to) {
    HANDLE h = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::wstring full = LongForm(to);
    size_t bytes = sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t);
    std::string storage(bytes, '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
    full.copy(info->FileName, full.size());
    // Windows before 10 (1709), file systems other than NTFS and wine refuse
    // it; the caller reports MoveFileExW's refusal then.
    bool renamed = SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(bytes)) != 0;
    CloseHandle(h);
    return renamed;
  }

  DriveMap drives_;
  uint64_t lock_wait_millis_ = kListLockWaitSeconds * 1000;
};

}  // namespace

int ResolveDosPath(const DriveMap& drives, std::string_view dos_path, std::string& host_path) {
  host_path = Narrow(Resolve(drives, dos_path));
  return 0;
}

std::string HostPathToDos(std::string_view host_path) {
  std::string result(host_path);
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

std::unique_ptr<FileSystem> NewHostFileSystem(const DriveMap& drives) {
  return std::make_unique<WindowsFileSystem>(drives);
}
