// A file system that reads through to another and keeps every change in
// memory, for a dry run: the run goes through every step it would take, and
// reads back what it wrote, while nothing it writes reaches the disk.
//
// What the overlay wrote, made, renamed or removed reads as the overlay holds
// it; everything else as the host has it. A file the host has is known by its
// host identity (device and file number), so that every name leading to it (a
// symbolic link, the same path in another case) finds what the overlay wrote
// over it; a name the host does not have is known by the path as given, as is
// a name renamed away or removed. A file the overlay holds gets an identity of
// its own, changed at each write, so whatever tells files by their identity
// (the lookups' memory) reads it again.
//
// Only reads and locks reach the host. Writes, creates, renames, removals and
// syncs are kept in memory, and forgotten with the object. A list's lock is
// taken on the host as a run takes it, so the board's nodes wait for it as
// they would for a run; the board's lock only when its file is there, since
// making it would be a write: without it, no lock is held.
#ifndef ZANDREL_PLATFORM_OVERLAY_FILE_SYSTEM_H_
#define ZANDREL_PLATFORM_OVERLAY_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.h"

class OverlayFileSystem : public FileSystem {
 public:
  // `host` must outlive the overlay, and the overlay every file it opens.
  explicit OverlayFileSystem(FileSystem& host) : host_(host) {}
  ~OverlayFileSystem() override;

  Status OpenForReading(PathArg path, std::unique_ptr<ReadableFile>* file) override;
  Status OpenForUpdate(PathArg path, std::unique_ptr<ReadableFile>* file) override;
  Status CreateForWriting(PathArg path, std::unique_ptr<WritableFile>* file) override;
  Status CreateReplacement(PathArg path, PathArg original, std::unique_ptr<WritableFile>* file,
                           bool* owner_kept) override;
  Status OpenLocked(PathArg path, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) override;
  Status LockBoard(PathArg path, const std::function<void()>& on_wait, std::unique_ptr<FileLock>* lock) override;
  Status ReplaceFile(PathArg from, PathArg to) override;
  bool CanReplaceOpenFiles() override { return host_.CanReplaceOpenFiles(); }
  Status RemoveFile(PathArg path) override;
  Status SyncDirectoryOf(PathArg path) override;
  Status LookAt(PathArg path, FileFacts* facts) override;
  Status IdentifyFile(PathArg path, FileIdentity* identity) override;
  Status LinkTarget(PathArg path, std::string* target) override;
  bool IsPlainFile(PathArg path) override;
  // The host's names, as the overlay has them: those it removed left out,
  // those it made put in.
  Status ListNames(PathArg directory, std::vector<std::string>* names) override;
  std::string ScratchTag() override { return host_.ScratchTag(); }
  void LimitListLockWait(uint64_t millis) override { host_.LimitListLockWait(millis); }
  void GuardLinks(bool guard) override { host_.GuardLinks(guard); }

 private:
  // A file's bytes and identity as the overlay holds them.
  struct Node {
    std::string bytes;
    FileIdentity identity;
    bool read_only = false;
  };
  // The files the overlay opens: one it holds, or a host file opened locked,
  // taken into the overlay at its first write; and one being written.
  class OpenFile;
  class NewFile;

  // The host file `file` is open on, as the overlay holds it: taken in with
  // the bytes it has now when it is not held yet.
  Status Adopt(ReadableFile& file, std::shared_ptr<Node>& node);
  // After a change to `node`'s bytes: an identity no earlier state had.
  void Touch(Node& node);
  // What a path leads to, links followed: a file the overlay holds, a name
  // it removed (null), or, when neither, the host's file (`host` set).
  std::shared_ptr<Node> Find(PathArg path, bool& host);
  // A file made new, with an identity of the overlay's; one of the host's
  // emptied, keeping its device and file number.
  std::shared_ptr<Node> NewNode();
  std::shared_ptr<Node> NewNode(const FileIdentity& identity);

  using HostKey = std::pair<uint64_t, uint64_t>;  // device, file number
  static HostKey KeyOf(const FileIdentity& identity) { return {identity.device, identity.inode}; }

  FileSystem& host_;
  // Names the overlay made, renamed or removed (null: no file), by the path
  // as given: they read so whatever the host has under them.
  std::map<std::string, std::shared_ptr<Node>, std::less<>> named_;
  // Host files written over or renamed over, by their host identity.
  std::map<HostKey, std::shared_ptr<Node>> over_host_;
  uint64_t files_made_ = 0;
  int64_t changes_ = 0;
};

#endif  // ZANDREL_PLATFORM_OVERLAY_FILE_SYSTEM_H_
