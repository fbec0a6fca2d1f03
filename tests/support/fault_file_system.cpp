/*
 * Puts a test's rules in front of a real file system and keeps a model of what a power cut would
 * leave on the disk. An operation that can fail first calls Before, which logs it, runs the
 * matching rules and returns zero to go ahead or a code that the wrapper hands back as an
 * InjectedFault. Files and directories opened here are wrapped too, so their later operations
 * count against the same rules. Operations that succeed are reported to the model through Created,
 * Synced, Replaced, Removed and DirectorySynced, and CutPower rewrites the host's files from it.
 */
#include "support/fault_file_system.h"

#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/dos_path.h"

namespace {

// Reads straight from the host, past the rules, so the model's own reads are neither traced nor
// counted. A missing file and an empty one both give an empty string; only `exists` tells them
// apart.
std::string ReadHostFile(const std::string& path, bool& exists) {
  std::ifstream in(path, std::ios::binary);
  exists = static_cast<bool>(in);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return bytes.str();
}

// Cuts at the last slash: "/b/x" gives "/b", and "/b/sub/x" gives "/b/sub". A key without a slash
// comes back whole.
std::string DirectoryKey(const std::string& key) { return key.substr(0, key.rfind('/')); }

// Holds a reference to the file system that opened it, which must therefore outlive it. The path
// is the one given at opening, and rules go on matching that name even if the file is renamed
// later.
class FaultReadableFile : public ReadableFile {
 public:
  FaultReadableFile(FaultFileSystem& files, std::unique_ptr<ReadableFile> base, std::string_view path)
      : files_(files), base_(std::move(base)), path_(path) {}

  Status Read(char* buffer, size_t n, size_t* got) override {
    *got = 0;
    // The count is already zero here, so a caller that looks at it after an injected failure finds
    // no bytes.
    if (int code = files_.Before("read", path_)) return InjectedFault(code, "read", path_);
    return base_->Read(buffer, n, got);
  }
  // These two queries skip Before: they have no Status to carry a fault, and asking them does not
  // move any rule's count.
  bool WouldWait() override { return base_->WouldWait(); }
  bool IsOnDisk() override { return base_->IsOnDisk(); }
  Status Seek(uint64_t offset) override {
    if (int code = files_.Before("seek", path_)) return InjectedFault(code, "seek", path_);
    return base_->Seek(offset);
  }
  // Counted as "read", just like Read, so a rule for the third "read" may fall on either kind.
  Status ReadAt(uint64_t offset, char* buffer, size_t n, size_t* got) override {
    *got = 0;
    if (int code = files_.Before("read", path_)) return InjectedFault(code, "read", path_);
    return base_->ReadAt(offset, buffer, n, got);
  }
  Status Identify(FileIdentity* identity) override {
    if (int code = files_.Before("identify", path_)) return InjectedFault(code, "identify", path_);
    Status s = base_->Identify(identity);
    if (s.ok()) files_.Seen(path_, *identity);
    return s;
  }
  Status AwaitWriters(bool wait, bool* busy) override {
    *busy = false;
    if (int code = files_.Before("lock", path_)) return InjectedFault(code, "lock", path_);
    return base_->AwaitWriters(wait, busy);
  }
  Status Close() override {
    // The base is closed even when the fault is injected, so the caller gets the error but no host
    // file is left open.
    if (int code = files_.Before("close", path_)) {
      base_->Close().IgnoreError();  // nothing a reader holds reaches the disk
      return InjectedFault(code, "close", path_);
    }
    return base_->Close();
  }

 private:
  FaultFileSystem& files_;
  std::unique_ptr<ReadableFile> base_;
  std::string path_;
};

}  // namespace

// Adds writing in place to what the readable wrapper does. Its writes reach the host at once, but
// the model lists them as unsynced until Sync succeeds.
class FaultUpdatableFile : public UpdatableFile {
 public:
  FaultUpdatableFile(FaultFileSystem& files, std::unique_ptr<UpdatableFile> base, std::string_view path)
      : files_(files), base_(std::move(base)), path_(path) {}

  Status Read(char* buffer, size_t n, size_t* got) override {
    *got = 0;
    if (int code = files_.Before("read", path_)) return InjectedFault(code, "read", path_);
    return base_->Read(buffer, n, got);
  }
  bool WouldWait() override { return base_->WouldWait(); }
  bool IsOnDisk() override { return base_->IsOnDisk(); }
  Status Seek(uint64_t offset) override {
    if (int code = files_.Before("seek", path_)) return InjectedFault(code, "seek", path_);
    return base_->Seek(offset);
  }
  Status ReadAt(uint64_t offset, char* buffer, size_t n, size_t* got) override {
    *got = 0;
    if (int code = files_.Before("read", path_)) return InjectedFault(code, "read", path_);
    return base_->ReadAt(offset, buffer, n, got);
  }
  Status WriteAt(uint64_t offset, std::string_view bytes) override {
    if (int code = files_.Before("write", path_)) return InjectedFault(code, "write", path_);
    // Must come before the base writes: if the file is new to the model, this call takes its
    // snapshot from the host, and bytes already written would then pass for durable ones.
    files_.WrittenInPlace(path_, offset, bytes);
    return base_->WriteAt(offset, bytes);
  }
  Status Sync() override {
    if (int code = files_.Before("sync", path_)) return InjectedFault(code, "sync", path_);
    Status s = base_->Sync();
    // Only a sync that really succeeded makes contents durable; after an injected failure the
    // earlier writes stay on the unsynced list.
    if (s.ok()) files_.Synced(path_);
    return s;
  }
  Status Identify(FileIdentity* identity) override {
    if (int code = files_.Before("identify", path_)) return InjectedFault(code, "identify", path_);
    Status s = base_->Identify(identity);
    if (s.ok()) files_.Seen(path_, *identity);
    return s;
  }
  Status AwaitWriters(bool wait, bool* busy) override {
    *busy = false;
    // AwaitWriters, OpenLocked and LockBoard all go by the name "lock", so a rule's count runs
    // across the three.
    if (int code = files_.Before("lock", path_)) return InjectedFault(code, "lock", path_);
    return base_->AwaitWriters(wait, busy);
  }
  Status Close() override {
    if (int code = files_.Before("close", path_)) {
      base_->Close().IgnoreError();  // written through: closing keeps nothing back
      return InjectedFault(code, "close", path_);
    }
    return base_->Close();
  }

 private:
  FaultFileSystem& files_;
  std::unique_ptr<UpdatableFile> base_;
  std::string path_;
};

// Append tells the model nothing about the bytes. They become durable only when Sync succeeds and
// the model reads the whole file back, so a replacement file that was created but not synced is
// empty in the model.
class FaultWritableFile : public WritableFile {
 public:
  FaultWritableFile(FaultFileSystem& files, std::unique_ptr<WritableFile> base, std::string_view path)
      : files_(files), base_(std::move(base)), path_(path) {}

  Status Append(std::string_view bytes) override {
    if (int code = files_.Before("write", path_)) return InjectedFault(code, "write", path_);
    return base_->Append(bytes);
  }
  Status Sync() override {
    if (int code = files_.Before("sync", path_)) return InjectedFault(code, "sync", path_);
    Status s = base_->Sync();
    if (s.ok()) files_.Synced(path_);
    return s;
  }
  Status Close() override {
    if (int code = files_.Before("close", path_)) {
      base_->Close().IgnoreError();  // the file is unbuffered below: closing it writes nothing
      return InjectedFault(code, "close", path_);
    }
    return base_->Close();
  }

 private:
  FaultFileSystem& files_;
  std::unique_ptr<WritableFile> base_;
  std::string path_;
};

// Takes bare names within a held directory and turns them into full paths for the rules and the
// model, while the base still gets the bare name. An operation done through a held directory thus
// matches the same rules as one done by path.
class FaultDirectory : public Directory {
 public:
  FaultDirectory(FaultFileSystem& files, std::unique_ptr<Directory> base) : files_(files), base_(std::move(base)) {}

  Status OpenLocked(std::string_view name, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) override {
    *busy = false;
    std::string path = In(name);
    if (int code = files_.Before("lock", path)) return InjectedFault(code, "lock", path);
    std::unique_ptr<UpdatableFile> base;
    // A busy file is not an error: the status is ok, `busy` is true and `file` is left as it was.
    // Callers must check both before using the file, and returning here avoids wrapping a file
    // that was not handed over.
    if (Status s = base_->OpenLocked(name, wait, &base, busy); !s.ok() || *busy) return s;
    *file = std::make_unique<FaultUpdatableFile>(files_, std::move(base), path);
    return Status();
  }
  Status OpenForReading(std::string_view name, std::unique_ptr<ReadableFile>* file) override {
    std::string path = In(name);
    if (int code = files_.Before("open", path)) return InjectedFault(code, "open", path);
    std::unique_ptr<ReadableFile> base;
    if (Status s = base_->OpenForReading(name, &base); !s.ok()) return s;
    *file = std::make_unique<FaultReadableFile>(files_, std::move(base), path);
    return Status();
  }
  Status OpenForUpdate(std::string_view name, std::unique_ptr<ReadableFile>* file) override {
    std::string path = In(name);
    if (int code = files_.Before("open", path)) return InjectedFault(code, "open", path);
    std::unique_ptr<ReadableFile> base;
    if (Status s = base_->OpenForUpdate(name, &base); !s.ok()) return s;
    *file = std::make_unique<FaultReadableFile>(files_, std::move(base), path);
    return Status();
  }
  Status CreateForWriting(std::string_view name, std::unique_ptr<WritableFile>* file) override {
    std::string path = In(name);
    if (int code = files_.Before("create", path)) return InjectedFault(code, "create", path);
    // The snapshot has to be taken before the base can touch the old contents, because those are
    // what a power cut brings back while the new ones are unsynced.
    files_.Track(files_.Key(path));
    std::unique_ptr<WritableFile> base;
    if (Status s = base_->CreateForWriting(name, &base); !s.ok()) return s;
    *file = std::make_unique<FaultWritableFile>(files_, std::move(base), path);
    return Status();
  }
  Status LockBoard(std::string_view name, const std::function<void()>& on_wait,
                   std::unique_ptr<FileLock>* lock) override {
    std::string path = In(name);
    if (int code = files_.Before("lock", path)) return InjectedFault(code, "lock", path);
    return base_->LockBoard(name, on_wait, lock);
  }
  bool IsPlainFile(std::string_view name) override {
    if (files_.Before("stat", In(name))) return false;
    return base_->IsPlainFile(name);
  }
  Status ListNames(std::vector<std::string>* names) override {
    names->clear();
    // The directory's own path is what rules match here, as no single name is involved. The list
    // was cleared first, so a failure leaves it empty.
    if (int code = files_.Before("list", base_->path())) return InjectedFault(code, "list", base_->path());
    return base_->ListNames(names);
  }
  Status CreateReplacement(std::string_view name, std::string_view original, std::unique_ptr<WritableFile>* file,
                           bool* owner_kept) override {
    *owner_kept = true;
    std::string path = In(name);
    if (int code = files_.Before("create", path)) return InjectedFault(code, "create", path);
    std::unique_ptr<WritableFile> base;
    if (Status s = base_->CreateReplacement(name, original, &base, owner_kept); !s.ok()) return s;
    // Lets a test see the run cope with a lost owner: the file is really created, and only the
    // answer about its owner is changed.
    if (files_.loses_owners) *owner_kept = false;
    files_.Created(path);
    *file = std::make_unique<FaultWritableFile>(files_, std::move(base), path);
    return Status();
  }
  Status ReplaceFile(std::string_view from, std::string_view to) override {
    std::string from_key = files_.Key(In(from)), to_key = files_.Key(In(to));
    // Only the target's path is traced and matched, so a rule for "replace" has to name the file
    // being replaced, not the new one moved over it.
    if (int code = files_.Before("replace", In(to))) return InjectedFault(code, "replace", In(to));
    // Both names are recorded before the rename. Afterwards the source is gone and the target
    // holds the new contents, so the old state could no longer be read from the host.
    files_.Track(from_key);
    files_.Track(to_key);
    Status s = base_->ReplaceFile(from, to);
    if (s.ok()) files_.Replaced(from_key, to_key);
    return s;
  }
  Status RemoveFile(std::string_view name) override {
    std::string path = In(name);
    if (int code = files_.Before("remove", path)) return InjectedFault(code, "remove", path);
    std::string key = files_.Key(path);
    // Recorded while the file still exists, so that the model can bring it back if the power goes
    // before the directory is synced.
    files_.Track(key);
    Status s = base_->RemoveFile(name);
    if (s.ok()) files_.Removed(key);
    return s;
  }
  Status LookAt(std::string_view name, FileFacts* facts) override {
    *facts = FileFacts();
    std::string path = In(name);
    if (int code = files_.Before("lstat", path)) return InjectedFault(code, "lstat", path);
    return base_->LookAt(name, facts);
  }
  Status IdentifyFile(std::string_view name, FileIdentity* identity) override {
    std::string path = In(name);
    if (int code = files_.Before("identify", path)) return InjectedFault(code, "identify", path);
    return base_->IdentifyFile(name, identity);
  }
  Status SyncEntry(std::string_view name) override {
    std::string path = In(name);
    if (int code = files_.Before("syncdir", path)) return InjectedFault(code, "syncdir", path);
    Status s = base_->SyncEntry(name);
    // One entry's sync is taken as a sync of its whole directory: DirectorySynced makes durable
    // the names of all tracked files beside it.
    if (s.ok()) files_.DirectorySynced(path);
    return s;
  }
  const std::string& path() const override { return base_->path(); }

 private:
  // Joins without adding a separator, so the base's path has to end in one.
  std::string In(std::string_view name) const { return base_->path() + std::string(name); }

  FaultFileSystem& files_;
  std::unique_ptr<Directory> base_;
};

// Builds the error a caller sees in place of the host's. The text marks it as injected, so a
// failing test's output is not mistaken for a real disk error.
Status InjectedFault(int code, const char* operation, std::string_view path) {
  return Status::IoError(code, operation, path, "", "a fault injected by the test");
}

// Each rule counts only the operations that match it, starting at 1, and acts once, when its count
// reaches `nth`. An empty path part matches any path, and "*" any operation.
void FaultFileSystem::At(const std::string& operation, const std::string& path_part, long nth, Action action) {
  rules_.push_back(Rule{operation, path_part, nth, std::move(action)});
}

void FaultFileSystem::FailAt(const std::string& operation, const std::string& path_part, long nth, int code) {
  At(operation, path_part, nth, [code](const FileOperation&) { return code; });
}

// Returns 0 to let the operation go ahead, or the error code it must fail with. Wrappers call it
// before touching the base, so an action can change the host's files just ahead of the operation.
int FaultFileSystem::Before(const char* operation, std::string_view path) {
  // Logged before anything is decided, so the trace also lists operations that fail or are
  // refused.
  trace_.push_back(FileOperation{operation, std::string(path)});
  const FileOperation& op = trace_.back();
  // After a kill every operation is refused, so the rest of the run cannot change the disk through
  // this object. Rules no longer count from then on.
  if (killed_) return kAccessDenied;
  if (before_every_) before_every_(op);
  int result = 0;
  for (Rule& rule : rules_) {
    if (rule.operation != "*" && rule.operation != op.name) continue;
    if (!rule.path_part.empty() && op.path.find(rule.path_part) == std::string::npos) continue;
    // All the rules are gone through even once one has given a code, so that their counts stay
    // right. For a rule on "write", "LIST" and 2, an open of LIST or a write elsewhere is not
    // counted, and the second write to a path containing LIST sets it off.
    if (++rule.seen != rule.nth) continue;
    int acted = rule.action(op);
    // The first nonzero code wins: actions giving 0 and then 5 make the result 5, while 5 and then
    // 32 also leave 5.
    if (result == 0) result = acted;
  }
  // A kill at this very operation stops it too.
  if (killed_) return kAccessDenied;
  return result;
}

Status FaultFileSystem::OpenForReading(PathArg path, std::unique_ptr<ReadableFile>* file) {
  if (int code = Before("open", path.View())) return InjectedFault(code, "open", path.View());
  std::unique_ptr<ReadableFile> base;
  if (Status s = base_.OpenForReading(path, &base); !s.ok()) return s;
  *file = std::make_unique<FaultReadableFile>(*this, std::move(base), path.View());
  return Status();
}

Status FaultFileSystem::OpenForUpdate(PathArg path, std::unique_ptr<ReadableFile>* file) {
  if (int code = Before("open", path.View())) return InjectedFault(code, "open", path.View());
  std::unique_ptr<ReadableFile> base;
  if (Status s = base_.OpenForUpdate(path, &base); !s.ok()) return s;
  *file = std::make_unique<FaultReadableFile>(*this, std::move(base), path.View());
  return Status();
}

Status FaultFileSystem::CreateForWriting(PathArg path, std::unique_ptr<WritableFile>* file) {
  if (int code = Before("create", path.View())) return InjectedFault(code, "create", path.View());
  Track(Key(path.View()));
  std::unique_ptr<WritableFile> base;
  if (Status s = base_.CreateForWriting(path, &base); !s.ok()) return s;
  *file = std::make_unique<FaultWritableFile>(*this, std::move(base), path.View());
  return Status();
}

Status FaultFileSystem::CreateReplacement(PathArg path, PathArg original, std::unique_ptr<WritableFile>* file,
                                          bool* owner_kept) {
  *owner_kept = true;
  if (int code = Before("create", path.View())) return InjectedFault(code, "create", path.View());
  std::unique_ptr<WritableFile> base;
  if (Status s = base_.CreateReplacement(path, original, &base, owner_kept); !s.ok()) return s;
  if (loses_owners) *owner_kept = false;
  // Reported only after the base has succeeded; a failed creation leaves the model's names as they
  // were.
  Created(path.View());
  *file = std::make_unique<FaultWritableFile>(*this, std::move(base), path.View());
  return Status();
}

Status FaultFileSystem::OpenLocked(PathArg path, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) {
  *busy = false;
  if (int code = Before("lock", path.View())) return InjectedFault(code, "lock", path.View());
  std::unique_ptr<UpdatableFile> base;
  if (Status s = base_.OpenLocked(path, wait, &base, busy); !s.ok() || *busy) return s;
  *file = std::make_unique<FaultUpdatableFile>(*this, std::move(base), path.View());
  return Status();
}

Status FaultFileSystem::LockBoard(PathArg path, const std::function<void()>& on_wait, std::unique_ptr<FileLock>* lock) {
  if (int code = Before("lock", path.View())) return InjectedFault(code, "lock", path.View());
  return base_.LockBoard(path, on_wait, lock);
}

Status FaultFileSystem::LookAt(PathArg path, FileFacts* facts) {
  *facts = FileFacts();
  if (int code = Before("lstat", path.View())) return InjectedFault(code, "lstat", path.View());
  return base_.LookAt(path, facts);
}

Status FaultFileSystem::ReplaceFile(PathArg from, PathArg to) {
  if (int code = Before("replace", to.View())) return InjectedFault(code, "replace", to.View());
  std::string from_key = Key(from.View()), to_key = Key(to.View());
  // As in the held directory's version, both names must be in the model before the rename:
  // Replaced only moves entries and reads nothing from the host.
  Track(from_key);
  Track(to_key);
  Status s = base_.ReplaceFile(from, to);
  if (s.ok()) Replaced(from_key, to_key);
  return s;
}

Status FaultFileSystem::RemoveFile(PathArg path) {
  if (int code = Before("remove", path.View())) return InjectedFault(code, "remove", path.View());
  std::string key = Key(path.View());
  Track(key);
  Status s = base_.RemoveFile(path);
  if (s.ok()) Removed(key);
  return s;
}

Status FaultFileSystem::SyncDirectoryOf(PathArg path) {
  if (int code = Before("syncdir", path.View())) return InjectedFault(code, "syncdir", path.View());
  Status s = base_.SyncDirectoryOf(path);
  if (s.ok()) DirectorySynced(path.View());
  return s;
}

Status FaultFileSystem::HoldDirectory(PathArg directory, std::unique_ptr<Directory>* held) {
  if (int code = Before("hold", directory.View())) return InjectedFault(code, "hold", directory.View());
  std::unique_ptr<Directory> base;
  if (Status s = base_.HoldDirectory(directory, &base); !s.ok()) return s;
  *held = std::make_unique<FaultDirectory>(*this, std::move(base));
  return Status();
}

Status FaultFileSystem::IdentifyFile(PathArg path, FileIdentity* identity) {
  if (int code = Before("identify", path.View())) return InjectedFault(code, "identify", path.View());
  Status s = base_.IdentifyFile(path, identity);
  if (s.ok()) Seen(path.View(), *identity);
  return s;
}

Status FaultFileSystem::LinkTarget(PathArg path, std::string* target) {
  if (int code = Before("resolve", path.View())) return InjectedFault(code, "resolve", path.View());
  return base_.LinkTarget(path, target);
}

Status FaultFileSystem::ListNames(PathArg directory, std::vector<std::string>* names) {
  names->clear();
  if (int code = Before("list", directory.View())) return InjectedFault(code, "list", directory.View());
  return base_.ListNames(directory, names);
}

bool FaultFileSystem::IsPlainFile(PathArg path) {
  // The attribute query reports no error, only "not a plain file".
  if (Before("stat", path.View())) return false;
  return base_.IsPlainFile(path);
}

// ---- The power cut's model -------------------------------------------------

std::string FaultFileSystem::Key(std::string_view path) {
  // Makes one key for a file however it was named: with the working directory "/b", a path
  // resolving to "x" becomes "/b/x", the same key as the absolute form. The default drive map is
  // used here, not the one the base was made with.
  std::string host;
  ResolveDosPath(DriveMap(), path, host);
  if (!host.empty() && host[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) host = std::string(cwd) + "/" + host;
  }
  return host;
}

// Enters a name in the model the first time it is met, taking what the host holds now as already
// durable. Later calls change nothing, so callers can track freely but must do so before their
// change. Both maps hold indexes into objects_, with -1 for no file: names_ is the state as the
// run sees it, durable_names_ the one a power cut leaves.
void FaultFileSystem::Track(const std::string& key) {
  if (names_.count(key)) return;
  bool exists = false;
  std::string bytes = ReadHostFile(key, exists);
  int object = -1;
  if (exists) {
    // The index is taken before the push, so with three objects stored the new one is number 3.
    object = static_cast<int>(objects_.size());
    objects_.push_back(Durable{true, bytes, {}});
  }
  names_[key] = durable_names_[key] = object;
}

void FaultFileSystem::Created(std::string_view path) {
  std::string key = Key(path);
  Track(key);
  // Only the current name moves to the new, still empty object. The durable name stays on its old
  // one until the directory is synced.
  names_[key] = static_cast<int>(objects_.size());
  objects_.push_back(Durable());
}

void FaultFileSystem::Synced(std::string_view path) {
  std::string key = Key(path);
  Track(key);
  int object = names_[key];
  if (object < 0) return;
  bool exists = false;
  // Replaces the whole record: the bytes read back already include the writes made in place, so
  // their list starts empty again.
  objects_[object] = Durable{true, ReadHostFile(key, exists), {}};
}

void FaultFileSystem::WrittenInPlace(std::string_view path, uint64_t offset, std::string_view bytes) {
  std::string key = Key(path);
  Track(key);
  int object = names_[key];
  // The bytes are copied because the view belongs to the caller, and CutPower needs them much
  // later.
  if (object >= 0) objects_[object].unsynced.emplace_back(offset, std::string(bytes));
}

void FaultFileSystem::Replaced(std::string_view from, std::string_view to) {
  // The target takes the source's object before the source is cleared; the other order would lose
  // it. With A at 4 and B at 2, B becomes 4 and A -1, yet durably B is still 2, so a cut now
  // brings the old file back.
  names_[std::string(to)] = names_[std::string(from)];
  names_[std::string(from)] = -1;
}

void FaultFileSystem::Removed(std::string_view path) { names_[std::string(path)] = -1; }

// Copies the current names of one directory to the durable side. Removed names carry -1 and are
// copied as well, which makes their removal durable. Files in subdirectories have another
// directory key and are left alone.
void FaultFileSystem::DirectorySynced(std::string_view path) {
  std::string directory = DirectoryKey(Key(path));
  for (auto& [key, object] : names_) {
    if (DirectoryKey(key) == directory) durable_names_[key] = object;
  }
}

// Rewrites the host's tracked files as the model says a power cut would leave them; files the
// model has not met are not touched.
void FaultFileSystem::CutPower() {
  for (const auto& [key, object] : durable_names_) {
    // Unlinked first in every case: a name with no durable object must be gone, and the others are
    // written as fresh files instead of through whatever now has that name.
    unlink(key.c_str());
    if (object < 0) continue;
    std::string bytes = objects_[object].bytes;  // empty when never synced
    if (unsynced_writes != Unsynced::kLost) {
      for (const auto& [offset, written] : objects_[object].unsynced) {
        // Besides kLost and kKept, the setting means torn writes, of which the first half
        // survives. Five bytes at offset 10 keep two; if the file had 8 bytes it grows to 12, with
        // zeros at 8 and 9. Writes are replayed in the order made, so a later one wins where they
        // overlap.
        size_t keep = unsynced_writes == Unsynced::kKept ? written.size() : written.size() / 2;
        if (offset + keep > bytes.size()) bytes.resize(offset + keep);
        bytes.replace(offset, keep, written.substr(0, keep));
      }
    }
    std::ofstream out(key, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
}
