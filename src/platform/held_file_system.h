// A file system that reaches the files of one directory through that
// directory held open, and every other file as the file system beneath does.
// The program's directory is held so: the run reads its settings, takes the
// board's lock and stores its stamp and record in the directory it decided
// whose powers to run with, whatever is renamed or linked in its path's
// place later.
#ifndef ZANDREL_PLATFORM_HELD_FILE_SYSTEM_H_
#define ZANDREL_PLATFORM_HELD_FILE_SYSTEM_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

class HeldFileSystem : public FileSystem {
 public:
  explicit HeldFileSystem(FileSystem& base) : base_(base) {}

  // Holds `directory` (a path ending in a separator, or empty for the working
  // directory): from now on a path whose directory part is exactly that one
  // is a name in the held directory.
  Status Hold(std::string_view directory);

  Status OpenForReading(PathArg path, std::unique_ptr<ReadableFile>* file) override;
  Status OpenForUpdate(PathArg path, std::unique_ptr<ReadableFile>* file) override;
  Status CreateForWriting(PathArg path, std::unique_ptr<WritableFile>* file) override;
  Status CreateReplacement(PathArg path, PathArg original, std::unique_ptr<WritableFile>* file,
                           bool* owner_kept) override;
  Status OpenLocked(PathArg path, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) override;
  Status LockBoard(PathArg path, const std::function<void()>& on_wait, std::unique_ptr<FileLock>* lock) override;
  Status ReplaceFile(PathArg from, PathArg to) override;
  bool CanReplaceOpenFiles() override { return base_.CanReplaceOpenFiles(); }
  Status RemoveFile(PathArg path) override;
  Status SyncDirectoryOf(PathArg path) override;
  Status LookAt(PathArg path, FileFacts* facts) override;
  Status IdentifyFile(PathArg path, FileIdentity* identity) override;
  Status LinkTarget(PathArg path, std::string* target) override { return base_.LinkTarget(path, target); }
  bool IsPlainFile(PathArg path) override;
  Status ListNames(PathArg directory, std::vector<std::string>* names) override;
  std::string ScratchTag() override { return base_.ScratchTag(); }
  Status HoldDirectory(PathArg directory, std::unique_ptr<Directory>* held) override;
  void GuardLinks(bool guard) override { base_.GuardLinks(guard); }
  void LimitListLockWait(uint64_t millis) override { base_.LimitListLockWait(millis); }

 private:
  // The name `path` has in the held directory, if it is one there.
  std::optional<std::string_view> HeldName(PathArg path) const;

  FileSystem& base_;
  std::unique_ptr<Directory> held_;
};

#endif  // ZANDREL_PLATFORM_HELD_FILE_SYSTEM_H_
