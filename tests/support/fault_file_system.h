// A file system for tests that passes every operation on to another one, and
// on the way counts the operations, makes a chosen one fail, runs a test's own
// action before it (another node writing a list), or stops everything from a
// chosen one on, as a process killed at that moment would.
//
// Operations are named as the failures they stand for: "open" (for reading or
// for update), "create" (a file emptied or made new), "lock" (a list or the
// board), "read" (also at an offset), "seek", "write", "sync", "close",
// "replace", "remove", "syncdir", "identify" (by name or of an open file),
// "resolve", "stat" (the attribute query), "lstat" (what the name itself
// is) and "hold" (a directory held open). Each is known by the path it was
// given (for the operations on an open file: the file's; in a held
// directory: the directory's path and the name).
#ifndef ZANDREL_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_
#define ZANDREL_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

struct FileOperation {
  std::string name;
  std::string path;
};

class FaultFileSystem : public FileSystem {
 public:
  // What to do at an operation: a DOS error number to fail it with (the
  // operation is then not performed), or 0 to let it go ahead.
  using Action = std::function<int(const FileOperation&)>;

  explicit FaultFileSystem(FileSystem& base) : base_(base) {}

  // Acts at the `nth` operation named `operation` ("*" for any) whose path
  // contains `path_part` (empty for any), counting from 1.
  void At(const std::string& operation, const std::string& path_part, long nth, Action action);
  // Fails that operation with `code`.
  void FailAt(const std::string& operation, const std::string& path_part, long nth, int code);
  // Acts at the nth operation of all.
  void AtNth(long nth, Action action) { At("*", "", nth, std::move(action)); }
  // Runs `action` before every operation: another writer at work all along.
  void BeforeEvery(std::function<void(const FileOperation&)> action) { before_every_ = std::move(action); }

  // From now on nothing reaches the file system: every operation fails with
  // 5 and does nothing, as if the process had died here. Files still open
  // are let go of without another byte written.
  void Kill() { killed_ = true; }
  bool killed() const { return killed_; }
  // Kills at the nth operation of all, before it is carried out.
  void KillAtNth(long nth) {
    AtNth(nth, [this](const FileOperation&) {
      Kill();
      return 0;
    });
  }

  // The power fails: every file this file system touched is put back as the
  // disk would hold it, keeping only what was made durable. A file's bytes
  // are durable once it was synced; a name's being there, gone or another
  // file's once its directory was synced. A file whose name is durable but
  // whose bytes never were comes back empty. What was written in place since
  // a file was last synced is lost, kept, or torn, as `unsynced_writes` says.
  // Call after Kill.
  void CutPower();
  enum class Unsynced { kLost, kTorn, kKept };
  // kTorn keeps the first half of each write's bytes (rounded down), as a
  // disk that wrote part of a sector run before the power went.
  Unsynced unsynced_writes = Unsynced::kLost;

  // Every operation asked for, in order (the refused ones after a kill too).
  const std::vector<FileOperation>& trace() const { return trace_; }

  // What happens before each operation: nonzero refuses it with that number.
  int Before(const char* operation, std::string_view path);

  // Changes what the host says of a file's identity, by its path, as a host
  // would after a disk came back under another device number.
  std::function<void(std::string_view path, FileIdentity& identity)> identity_seen;
  void Seen(std::string_view path, FileIdentity& identity) {
    if (identity_seen) identity_seen(path, identity);
  }

  Status OpenForReading(PathArg path, std::unique_ptr<ReadableFile>* file) override;
  Status OpenForUpdate(PathArg path, std::unique_ptr<ReadableFile>* file) override;
  Status CreateForWriting(PathArg path, std::unique_ptr<WritableFile>* file) override;
  Status CreateReplacement(PathArg path, PathArg original, std::unique_ptr<WritableFile>* file,
                           bool* owner_kept) override;
  Status OpenLocked(PathArg path, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) override;
  Status LockBoard(PathArg path, const std::function<void()>& on_wait, std::unique_ptr<FileLock>* lock) override;
  Status LookAt(PathArg path, FileFacts* facts) override;
  Status ReplaceFile(PathArg from, PathArg to) override;
  bool CanReplaceOpenFiles() override { return replaces_open_files.value_or(base_.CanReplaceOpenFiles()); }
  // Set to act as a host that does or does not replace files held open.
  std::optional<bool> replaces_open_files;
  // Set to act as a host that could not give a replacement its original's
  // owner.
  bool loses_owners = false;
  Status RemoveFile(PathArg path) override;
  Status SyncDirectoryOf(PathArg path) override;
  Status IdentifyFile(PathArg path, FileIdentity* identity) override;
  Status LinkTarget(PathArg path, std::string* target) override;
  bool IsPlainFile(PathArg path) override;
  Status ListNames(PathArg directory, std::vector<std::string>* names) override;
  std::string ScratchTag() override { return base_.ScratchTag(); }
  void LimitListLockWait(uint64_t millis) override { base_.LimitListLockWait(millis); }
  void GuardLinks(bool guard) override { base_.GuardLinks(guard); }
  // The directory the base file system holds, its operations known by the
  // paths of their files in it, as the ones above are.
  Status HoldDirectory(PathArg directory, std::unique_ptr<Directory>* held) override;

 private:
  struct Rule {
    std::string operation;
    std::string path_part;
    long nth;
    Action action;
    long seen = 0;
  };

  // What a power cut keeps: files as objects that names lead to, each with
  // the bytes it held when last synced.
  struct Durable {
    bool synced = false;
    std::string bytes;
    // Written in place since: offset and bytes.
    std::vector<std::pair<uint64_t, std::string>> unsynced;
  };
  // The host path a path leads to, absolute, as the key of the model.
  std::string Key(std::string_view path);
  // Starts following `key`: whatever it holds now was there before the run
  // and is durable.
  void Track(const std::string& key);
  void Created(std::string_view path);
  void Synced(std::string_view path);
  void WrittenInPlace(std::string_view path, uint64_t offset, std::string_view bytes);
  void Replaced(std::string_view from, std::string_view to);
  void Removed(std::string_view path);
  void DirectorySynced(std::string_view path);

  friend class FaultWritableFile;
  friend class FaultUpdatableFile;
  friend class FaultDirectory;

  FileSystem& base_;
  std::vector<Rule> rules_;
  std::function<void(const FileOperation&)> before_every_;
  std::vector<FileOperation> trace_;
  bool killed_ = false;
  std::vector<Durable> objects_;
  std::map<std::string, int> names_;          // path -> object it leads to now (-1: none)
  std::map<std::string, int> durable_names_;  // path -> object after a power cut (-1: none)
};

// The status an operation refused by a FaultFileSystem returns.
Status InjectedFault(int code, const char* operation, std::string_view path);

#endif  // ZANDREL_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_
