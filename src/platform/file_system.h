// The file system as the program uses it: DOS paths in, DOS error numbers out.
//
// Paths come in DOS form ("C:\BBS\FILES.BBS", "..\LOG.TXT", "files.bbs"): a
// backslash separates directories, a drive letter "X:" is found through the
// DriveMap, and names are matched without regard to case where the host's own
// names are not. Every operation returns a Status whose code is a DOS error
// number (base/status.h), never the host's own, with the paths and the host's
// reason for messages.
//
// One implementation per host (file_system_posix.cpp, ...); tests wrap it to
// make operations fail, or to throw away what was never synced.
#ifndef ZANDREL_PLATFORM_FILE_SYSTEM_H_
#define ZANDREL_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/short_text.h"
#include "base/status.h"

// Where each drive letter of a DOS path lies on the host: ZANDREL_DRIVE_C
// holds drive C:'s directory. An empty root means the drive is not mapped.
struct DriveMap {
  std::string root[26];

  const std::string& Root(char letter) const { return root[(letter & ~0x20) - 'A']; }
};

// What tells one state of a file from a later one: which file it is, its size
// and when it was last written. Equal identities mean nothing was written to
// the file, or put in its place, in between (to the clock's resolution).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What the name itself stands for, without following a symbolic link.
struct FileFacts {
  bool exists = false;
  bool is_link = false;
  bool is_directory = false;
  bool read_only = false;  // DOS's read-only attribute: Windows' own; on POSIX a clear owner write bit
  FileIdentity identity;   // of the name itself
  // Who owns the name itself, where the host says: a user's and a group's
  // number (POSIX); `owned` is false where files have no such owner.
  bool owned = false;
  uint64_t owner = 0;
  uint64_t group = 0;
};

// A path as the file system is given it: any text of any length, as the
// settings, the area list or the program made it, never cut. It only looks at
// the text it is made from, for the length of the call.
class PathArg {
 public:
  PathArg(std::string_view path) : path_(path) {}         // NOLINT: implicit on purpose
  PathArg(const std::string& path) : path_(path) {}       // NOLINT
  PathArg(const char* path) : path_(path) {}              // NOLINT
  PathArg(const ShortText& path) : path_(path.View()) {}  // NOLINT
  std::string_view View() const { return path_; }
  bool Empty() const { return path_.empty(); }

 private:
  std::string_view path_;
};

// An open file, read from its front (or from where Seek puts it).
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to `n` bytes into `buffer`; `*got` is 0 at the end of the file.
  // A break that arrives while the read waits on a pipe ends the file there,
  // so the run sees the break at its next line.
  virtual Status Read(char* buffer, size_t n, size_t* got) = 0;
  // True when a Read now would wait for a writer: a pipe or terminal with
  // nothing in it yet. False for files on disk.
  virtual bool WouldWait() = 0;
  // True for a file on disk, which has a place to go on from; false for a
  // pipe or terminal.
  virtual bool IsOnDisk() = 0;
  // Where the next Read starts, in bytes from the file's start. Fails on a
  // pipe or terminal, which cannot be read from anywhere but where it is.
  virtual Status Seek(uint64_t offset) = 0;
  // Reads up to `n` bytes from `offset` on, whatever Read has reached, and
  // leaves Read's place as it was.
  virtual Status ReadAt(uint64_t offset, char* buffer, size_t n, size_t* got) = 0;
  // The identity of the file this is open on, even after its name has been
  // given to another file. Fails on a pipe or terminal.
  virtual Status Identify(FileIdentity* identity) = 0;
  // Waits, with `wait`, until no one holds the lock a board's nodes take to
  // write the file: what a node that held it, or waited for it, wrote is in
  // the file by then. Without `wait`, `busy` tells that one holds it. A break
  // ends the wait. A host whose locks keep out every other handle (Windows)
  // never has a writer to wait for on a file it has let go: busy is false.
  virtual Status AwaitWriters(bool wait, bool* busy) {
    (void)wait;
    *busy = false;
    return Status();
  }
  // Gives up the file, and the lock on it if it was opened locked.
  virtual Status Close() = 0;
};

// An open file that may also be written where it stands: a list raised in
// place, whose other bytes, owner, links and everything else about it stay.
class UpdatableFile : public ReadableFile {
 public:
  // Writes `bytes` over those at `offset`, whatever Read has reached, and
  // leaves Read's place as it was.
  virtual Status WriteAt(uint64_t offset, std::string_view bytes) = 0;
  // Makes what was written durable on disk.
  virtual Status Sync() = 0;
};

// A lock held until the object is destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // Fails (5) when the lock's file is no longer under its name (removed, or
  // another put there): another run may have taken the name's lock since,
  // and this one must not write as if it alone counted.
  virtual Status StillHeld() { return Status(); }
};

// A file being written, unbuffered: callers buffer.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual Status Append(std::string_view bytes) = 0;
  // Makes what was appended durable on disk.
  virtual Status Sync() = 0;
  virtual Status Close() = 0;
};

// A directory held open: a file opened, made, renamed or removed in it by
// name is that directory's, whatever its path leads to by then (another user
// may swap the directory for a link). Names are plain names in it.
class Directory {
 public:
  virtual ~Directory() = default;
  // As the FileSystem's operations of the same names, on names in this
  // directory.
  virtual Status OpenForReading(std::string_view name, std::unique_ptr<ReadableFile>* file) = 0;
  virtual Status OpenForUpdate(std::string_view name, std::unique_ptr<ReadableFile>* file) = 0;
  virtual Status CreateForWriting(std::string_view name, std::unique_ptr<WritableFile>* file) = 0;
  virtual Status CreateReplacement(std::string_view name, std::string_view original,
                                   std::unique_ptr<WritableFile>* file, bool* owner_kept) = 0;
  virtual Status OpenLocked(std::string_view name, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) = 0;
  virtual Status LockBoard(std::string_view name, const std::function<void()>& on_wait,
                           std::unique_ptr<FileLock>* lock) = 0;
  virtual Status ReplaceFile(std::string_view from, std::string_view to) = 0;
  virtual Status RemoveFile(std::string_view name) = 0;
  // "." is the directory itself.
  virtual Status LookAt(std::string_view name, FileFacts* facts) = 0;
  virtual Status IdentifyFile(std::string_view name, FileIdentity* identity) = 0;
  virtual bool IsPlainFile(std::string_view name) = 0;
  // The names in the directory.
  virtual Status ListNames(std::vector<std::string>* names) = 0;
  // Makes the directory's entry for `name` durable: a rename to it survives
  // a power cut.
  virtual Status SyncEntry(std::string_view name) = 0;
  // The directory's path, as it was given, with its trailing separator.
  virtual const std::string& path() const = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a text or record file for reading. An empty path is standard input.
  // A directory gives 5.
  virtual Status OpenForReading(PathArg path, std::unique_ptr<ReadableFile>* file) = 0;
  // Opens an existing file with read and write access, to be read from: a
  // read-only file or a directory gives 5, as DOS refuses them.
  virtual Status OpenForUpdate(PathArg path, std::unique_ptr<ReadableFile>* file) = 0;
  // Creates a file for writing, emptying an existing one. Refuses (5) a
  // read-only file, a directory, and a symbolic link planted under the name,
  // which is never followed.
  virtual Status CreateForWriting(PathArg path, std::unique_ptr<WritableFile>* file) = 0;
  // Creates `path` new, to be renamed over `original` once written: a file
  // already under the name fails (5), so no two writers ever share one. It
  // gets the owner, group and permission bits of `original` (when that
  // exists) where the host allows; `owner_kept` is false when the owner or
  // group could not be given, as for a user who does not own the original.
  virtual Status CreateReplacement(PathArg path, PathArg original, std::unique_ptr<WritableFile>* file,
                                   bool* owner_kept) = 0;
  // Opens an existing file with read and write access and takes the lock a
  // board's nodes take before they write it (an exclusive lock on the whole
  // file, which DOS emulators and native boards can honour). With `wait`
  // the call waits for another holder, at most kListLockWaitSeconds (then it
  // fails with 5, naming the holder where the host tells); a break ends the
  // wait. Without it,
  // `busy` is set and nothing opened when another holder has it. The name is
  // checked to still lead to the locked file, since a writer may have
  // renamed another over it meanwhile. A read-only file gives 5. The file
  // may be written in place through the lock.
  virtual Status OpenLocked(PathArg path, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) = 0;
  // Takes the lock that lets one run at a time count on a board: `path`,
  // made if missing (so the directory is proven writable: 5 when it is not),
  // held by the kernel until `lock` goes or the process ends, never left
  // behind by a dead run. When another run holds it, `on_wait` is called once
  // and the call waits; a break ends the wait.
  virtual Status LockBoard(PathArg path, const std::function<void()>& on_wait, std::unique_ptr<FileLock>* lock) = 0;
  // Renames `from` over `to` in one step; `to` keeps its on-disk name when it
  // exists under another case. Refuses (5), changing nothing, when `to` is
  // read-only: DOS would not erase it.
  virtual Status ReplaceFile(PathArg from, PathArg to) = 0;
  // False on a host that will not put a file in place of one held open (as
  // Windows will not, but on NTFS with its newest rename): a list held locked
  // is then let go just before it is replaced.
  virtual bool CanReplaceOpenFiles() { return true; }
  // Removes a file; a missing one is no error.
  virtual Status RemoveFile(PathArg path) = 0;
  // Makes the directory holding `path` durable, so a rename into it survives
  // a power cut.
  virtual Status SyncDirectoryOf(PathArg path) = 0;

  // What `path` itself is; a missing file is no error (`exists` is false).
  virtual Status LookAt(PathArg path, FileFacts* facts) = 0;
  // The identity of the file `path` leads to (through a symbolic link too).
  virtual Status IdentifyFile(PathArg path, FileIdentity* identity) = 0;
  // When `path` names a symbolic link, the file it leads to (through every
  // link on the way) as a full path in DOS form; otherwise `path` itself.
  virtual Status LinkTarget(PathArg path, std::string* target) = 0;
  // The attribute query: true only for an existing plain file (a link to one
  // counts); false for directories, missing paths and unmapped drives.
  virtual bool IsPlainFile(PathArg path) = 0;
  // The names in the directory `directory` (empty: the working directory),
  // as they are on disk.
  virtual Status ListNames(PathArg directory, std::vector<std::string>* names) = 0;
  // A tag no other process running now has, for the names of this one's
  // scratch files (the process's number).
  virtual std::string ScratchTag() = 0;
  // For tests: OpenLocked waits at most `millis` instead.
  virtual void LimitListLockWait(uint64_t millis) { (void)millis; }

  // Holds the directory `directory` (a path ending in a separator, or empty
  // for the working directory) open. Where the host cannot hold one, each
  // operation names the directory's path again (the default).
  virtual Status HoldDirectory(PathArg directory, std::unique_ptr<Directory>* held);

  // From now on, with `guard`, a symbolic link on a path is followed only
  // where the kernel's protected-links rule would let another user's program
  // follow it: the link's owner is the superuser or owns what it leads to;
  // and a list opened locked that has other names than this one is refused
  // where the owner of its directory does not own it, as one the board's
  // user could not have linked there. For a run with the superuser's powers
  // over a board of the superuser's own. Hosts without such links ignore it.
  virtual void GuardLinks(bool guard) { (void)guard; }
};

// How long a run waits for a node that holds a list locked: a node writes a
// list in far less, so one that holds it longer has hung.
inline constexpr uint64_t kListLockWaitSeconds = 30;

// The directory part of `path` (up to its last '\', '/' or ':', kept), and
// its last name.
std::string_view DirectoryPart(std::string_view path);
std::string_view NamePart(std::string_view path);

// True when a plain file of that name exists; an empty path asks nothing.
inline bool FileExists(FileSystem& files, PathArg path) { return !path.Empty() && files.IsPlainFile(path); }

// The host's file system, with drive letters mapped through `drives`.
std::unique_ptr<FileSystem> NewHostFileSystem(const DriveMap& drives);

#endif  // ZANDREL_PLATFORM_FILE_SYSTEM_H_
