// The directory a host cannot hold open: each operation names it again, by
// the path it was given.
#include <string>

#include "platform/file_system.h"

namespace {

class NamedDirectory : public Directory {
 public:
  // Keeps a reference to the file system, which must outlive this object, but owns its copy of the
  // path.
  NamedDirectory(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}

  Status OpenForReading(std::string_view name, std::unique_ptr<ReadableFile>* file) override {
    return files_.OpenForReading(In(name), file);
  }
  Status OpenForUpdate(std::string_view name, std::unique_ptr<ReadableFile>* file) override {
    return files_.OpenForUpdate(In(name), file);
  }
  Status CreateForWriting(std::string_view name, std::unique_ptr<WritableFile>* file) override {
    return files_.CreateForWriting(In(name), file);
  }
  Status OpenLocked(std::string_view name, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) override {
    return files_.OpenLocked(In(name), wait, file, busy);
  }
  Status LockBoard(std::string_view name, const std::function<void()>& on_wait,
                   std::unique_ptr<FileLock>* lock) override {
    return files_.LockBoard(In(name), on_wait, lock);
  }
  bool IsPlainFile(std::string_view name) override { return files_.IsPlainFile(In(name)); }
  // Takes the directory's path as it is, with no name joined on.
  Status ListNames(std::vector<std::string>* names) override { return files_.ListNames(path_, names); }
  Status CreateReplacement(std::string_view name, std::string_view original, std::unique_ptr<WritableFile>* file,
                           bool* owner_kept) override {
    // Both names are taken to be in this directory, the original's as well as the new file's.
    return files_.CreateReplacement(In(name), In(original), file, owner_kept);
  }
  Status ReplaceFile(std::string_view from, std::string_view to) override {
    return files_.ReplaceFile(In(from), In(to));
  }
  Status RemoveFile(std::string_view name) override { return files_.RemoveFile(In(name)); }
  Status LookAt(std::string_view name, FileFacts* facts) override { return files_.LookAt(In(name), facts); }
  Status IdentifyFile(std::string_view name, FileIdentity* identity) override {
    return files_.IdentifyFile(In(name), identity);
  }
  Status SyncEntry(std::string_view name) override { return files_.SyncDirectoryOf(In(name)); }
  const std::string& path() const override { return path_; }

 private:
  // Joins without adding a separator, so path_ must end in one or be empty: "C:\ZD\" and "a.cfg"
  // give "C:\ZD\a.cfg", while an empty path_ leaves the bare name for the working directory.
  std::string In(std::string_view name) const { return path_ + std::string(name); }

  FileSystem& files_;
  std::string path_;
};

}  // namespace

// The default for file systems that do not override it. Nothing is opened or checked, so a missing
// directory shows only at the first operation on it.
Status FileSystem::HoldDirectory(PathArg directory, std::unique_ptr<Directory>* held) {
  *held = std::make_unique<NamedDirectory>(*this, std::string(directory.View()));
  return Status();
}

// Keeps the separator, so the result can be joined to a name directly: "C:\ZD\a.cfg" gives
// "C:\ZD\", "C:a.cfg" gives "C:", and "a.cfg" gives an empty view. The result points into path and
// lives no longer than its text.
std::string_view DirectoryPart(std::string_view path) {
  size_t at = path.find_last_of("\\/:");
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at + 1);
}

// Whatever DirectoryPart leaves, so the two joined always give path again; empty when path ends in
// a separator.
std::string_view NamePart(std::string_view path) { return path.substr(DirectoryPart(path).size()); }
