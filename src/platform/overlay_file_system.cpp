/*
 * Keeps a run's file changes in memory and answers later lookups from them, falling back to the
 * host for the rest. Two maps decide where a path leads: one by name, asked first, where a null
 * entry hides whatever the host has, and one by host device and file number, reached through the
 * identity the host gives for the path. Both hold shared nodes of bytes and identity, so open
 * files and names that share a node see each other's writes, and a node replaced under its name
 * lives on for the files open on it.
 */
#include "platform/overlay_file_system.h"

#include <algorithm>
#include <cstring>

namespace {

// An identity no host file has: a device number no system gives, and a time
// of last writing before any clock's.
constexpr uint64_t kOverlayDevice = UINT64_MAX;
constexpr int64_t kOverlaySeconds = INT64_MIN;

constexpr size_t kChunk = 64 * 1024;

Status NoSuchFile(const char* operation, PathArg path) {
  return Status::IoError(kFileNotFound, operation, path.View(), "", "no such file");
}

Status Refused(const char* operation, PathArg path, const char* why) {
  return Status::IoError(kAccessDenied, operation, path.View(), "", why);
}

// The board's lock where there is no lock file: nothing is held.
class NoLock : public FileLock {};

}  // namespace

// Reads come from the node when there is one, and from the host's file until then. `node_` goes
// from null to set at most once, at the first write; after that `host_` serves only to be closed,
// which is when its lock goes.
class OverlayFileSystem::OpenFile : public UpdatableFile {
 public:
  // On `node`, or, while it is null, on the host's `host` (which may hold
  // the host's lock; it is let go at Close).
  OpenFile(OverlayFileSystem& files, std::shared_ptr<Node> node, std::unique_ptr<UpdatableFile> host)
      : files_(files), node_(std::move(node)), host_(std::move(host)) {}

  // A positioned read at `place_`, which then moves by what was got: ten bytes read through a
  // buffer of seven come as 7, 3 and 0, and the 0 marks the end.
  Status Read(char* buffer, size_t n, size_t* got) override {
    Status s = ReadAt(place_, buffer, n, got);
    place_ += *got;
    return s;
  }
  bool WouldWait() override { return false; }
  bool IsOnDisk() override { return true; }
  Status Seek(uint64_t offset) override {
    place_ = offset;
    return Status();
  }
  Status ReadAt(uint64_t offset, char* buffer, size_t n, size_t* got) override {
    *got = 0;
    if (!node_) return host_->ReadAt(offset, buffer, n, got);
    const std::string& bytes = node_->bytes;
    // Reading at or past the end is no error, just no bytes. The check also keeps the unsigned
    // subtraction below from wrapping.
    if (offset >= bytes.size()) return Status();
    *got = static_cast<size_t>(std::min<uint64_t>(n, bytes.size() - offset));
    memcpy(buffer, bytes.data() + offset, *got);
    return Status();
  }
  Status WriteAt(uint64_t offset, std::string_view bytes) override {
    if (!node_) {
      // Adopt sets `node_` only when it succeeds, so after a failure this file still reads from
      // the host. If the same host file was taken in before, the node found is shared and its
      // earlier writes are kept.
      if (Status s = files_.Adopt(*host_, node_); !s.ok()) return s;
    }
    std::string& held = node_->bytes;
    size_t at = static_cast<size_t>(offset);
    // The growth must come first, since `replace` throws when its start lies past the end. With 10
    // bytes held, writing "Z" at 12 grows them to 13, leaves NULs at 10 and 11, and puts the "Z"
    // at 12.
    if (held.size() < at + bytes.size()) held.resize(at + bytes.size(), '\0');
    held.replace(at, bytes.size(), bytes);
    files_.Touch(*node_);
    return Status();
  }
  Status Sync() override { return Status(); }
  Status Identify(FileIdentity* identity) override {
    if (!node_) return host_->Identify(identity);
    *identity = node_->identity;
    return Status();
  }
  Status Close() override { return host_ ? host_->Close() : Status(); }

 private:
  OverlayFileSystem& files_;
  std::shared_ptr<Node> node_;
  std::unique_ptr<UpdatableFile> host_;
  uint64_t place_ = 0;
};

// Has no position of its own: each append goes to the node's end as it then is, and can be read
// back by name before Close.
class OverlayFileSystem::NewFile : public WritableFile {
 public:
  NewFile(OverlayFileSystem& files, std::shared_ptr<Node> node) : files_(files), node_(std::move(node)) {}

  Status Append(std::string_view bytes) override {
    node_->bytes.append(bytes);
    files_.Touch(*node_);
    return Status();
  }
  Status Sync() override { return Status(); }
  Status Close() override { return Status(); }

 private:
  OverlayFileSystem& files_;
  std::shared_ptr<Node> node_;
};

OverlayFileSystem::~OverlayFileSystem() = default;

// Call it after the bytes have changed, since it takes the size from them. The counter is shared
// by all nodes, so two writes that leave the size alike, a "7" made "8" and then "9", still give
// different identities.
void OverlayFileSystem::Touch(Node& node) {
  node.identity.size = node.bytes.size();
  node.identity.modified_seconds = kOverlaySeconds;
  node.identity.modified_nanoseconds = ++changes_;
}

// Starts with no bytes: the identity passed in gives the device and file number, while Touch sets
// its size to 0 and its time to the overlay's.
std::shared_ptr<OverlayFileSystem::Node> OverlayFileSystem::NewNode(const FileIdentity& identity) {
  auto node = std::make_shared<Node>();
  node->identity = identity;
  Touch(*node);
  return node;
}

std::shared_ptr<OverlayFileSystem::Node> OverlayFileSystem::NewNode() {
  FileIdentity made;
  made.device = kOverlayDevice;
  // Counted up and not reused, so a file removed and made again under the same name is a different
  // file.
  made.inode = ++files_made_;
  return NewNode(made);
}

Status OverlayFileSystem::Adopt(ReadableFile& file, std::shared_ptr<Node>& node) {
  FileIdentity identity;
  if (Status s = file.Identify(&identity); !s.ok()) return s;
  // Bytes already held win over the host's; reading the file again here would lose what was
  // written.
  if (auto over = over_host_.find(KeyOf(identity)); over != over_host_.end()) {
    node = over->second;
    return Status();
  }
  std::string bytes;
  auto buffer = std::make_unique<char[]>(kChunk);
  for (;;) {
    size_t got = 0;
    // Each read starts at the count of bytes so far, so a short read leaves no gap; only a read of
    // nothing ends the loop. A failure returns before the map or `node` is changed.
    if (Status s = file.ReadAt(bytes.size(), buffer.get(), kChunk, &got); !s.ok()) return s;
    if (got == 0) break;
    bytes.append(buffer.get(), got);
  }
  // Still the host's state: nothing has been written over it yet.
  node = std::make_shared<Node>();
  node->bytes = std::move(bytes);
  node->identity = identity;
  over_host_[KeyOf(identity)] = node;
  return Status();
}

// Three outcomes: a node; null with `host` false, for a name removed here; null with `host` true,
// when the caller must ask the host.
std::shared_ptr<OverlayFileSystem::Node> OverlayFileSystem::Find(PathArg path, bool& host) {
  host = false;
  if (auto named = named_.find(path.View()); named != named_.end()) return named->second;
  host = true;
  if (over_host_.empty()) return nullptr;
  FileIdentity identity;
  // The error is not lost: with `host` still true, the caller makes its own call to the host and
  // returns what that says.
  if (!host_.IdentifyFile(path, &identity).ok()) return nullptr;
  auto over = over_host_.find(KeyOf(identity));
  if (over == over_host_.end()) return nullptr;
  host = false;
  return over->second;
}

Status OverlayFileSystem::OpenForReading(PathArg path, std::unique_ptr<ReadableFile>* file) {
  bool host = true;
  // An empty path skips both maps and goes to the host as it is.
  std::shared_ptr<Node> node = path.Empty() ? nullptr : Find(path, host);
  if (host) return host_.OpenForReading(path, file);
  if (!node) return NoSuchFile("open", path);
  *file = std::make_unique<OpenFile>(*this, node, nullptr);
  return Status();
}

Status OverlayFileSystem::OpenForUpdate(PathArg path, std::unique_ptr<ReadableFile>* file) {
  bool host = true;
  std::shared_ptr<Node> node = Find(path, host);
  if (host) return host_.OpenForUpdate(path, file);
  if (!node) return NoSuchFile("open", path);
  if (node->read_only) return Refused("open", path, "it is read-only");
  *file = std::make_unique<OpenFile>(*this, node, nullptr);
  return Status();
}

Status OverlayFileSystem::CreateForWriting(PathArg path, std::unique_ptr<WritableFile>* file) {
  bool host = true;
  std::shared_ptr<Node> node = Find(path, host);
  if (host) {
    FileFacts facts;
    if (Status s = host_.LookAt(path, &facts); !s.ok()) return s;
    if (facts.is_link) return Refused("create", path, "a symbolic link is in the way");
    if (facts.is_directory) return Refused("create", path, "a directory is in the way");
    if (facts.read_only) return Refused("create", path, "it is read-only");
    // An existing file is emptied, and stays the file it was.
    node = facts.exists ? NewNode(facts.identity) : NewNode();
    if (facts.exists) {
      // Filed by host identity rather than by name, so other names of the file find it emptied
      // too.
      over_host_[KeyOf(facts.identity)] = node;
    } else {
      named_[std::string(path.View())] = node;
    }
  } else if (!node) {
    // The name was removed here, so this is a new file even if the host still has one under that
    // name.
    node = NewNode();
    named_[std::string(path.View())] = node;
  } else {
    if (node->read_only) return Refused("create", path, "it is read-only");
    // The node is emptied in place, not exchanged, so files already open on it see it empty as
    // well.
    node->bytes.clear();
    Touch(*node);
  }
  *file = std::make_unique<NewFile>(*this, node);
  return Status();
}

Status OverlayFileSystem::CreateReplacement(PathArg path, PathArg original, std::unique_ptr<WritableFile>* file,
                                            bool* owner_kept) {
  *owner_kept = true;
  FileFacts there;
  // Asks the overlay, not the host: a host file already removed here is not in the way.
  if (Status s = LookAt(path, &there); !s.ok()) return s;
  if (there.exists) return Refused("create", path, "a file of that name is there");
  // It takes the original's mode, and with it DOS's read-only attribute.
  FileFacts facts;
  // If the original is missing or can't be looked at, the new file is writable.
  bool read_only = LookAt(original, &facts).ok() && facts.exists && facts.read_only;
  std::shared_ptr<Node> node = NewNode();
  node->read_only = read_only;
  named_[std::string(path.View())] = node;
  *file = std::make_unique<NewFile>(*this, node);
  return Status();
}

Status OverlayFileSystem::OpenLocked(PathArg path, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) {
  *busy = false;
  if (auto named = named_.find(path.View()); named != named_.end()) {
    // A file of the overlay's own making: the host has nothing to lock.
    if (!named->second) return NoSuchFile("lock", path);
    if (named->second->read_only) return Refused("lock", path, "it is read-only");
    *file = std::make_unique<OpenFile>(*this, named->second, nullptr);
    return Status();
  }
  // The host's file is locked as a run locks it, whatever the overlay holds
  // of it: the board's nodes wait for it as they would.
  std::unique_ptr<UpdatableFile> held;
  // A busy file returns here with a good status and `file` left unset, so callers must check
  // `busy` too.
  if (Status s = host_.OpenLocked(path, wait, &held, busy); !s.ok() || *busy) return s;
  std::shared_ptr<Node> node;
  if (!over_host_.empty()) {
    FileIdentity identity;
    if (Status s = held->Identify(&identity); !s.ok()) return s;
    // When the overlay already holds this file, reads start from its bytes, while the host's file
    // stays open for the lock. Otherwise the node stays null until the first write.
    if (auto over = over_host_.find(KeyOf(identity)); over != over_host_.end()) node = over->second;
  }
  *file = std::make_unique<OpenFile>(*this, node, std::move(held));
  return Status();
}

Status OverlayFileSystem::LockBoard(PathArg path, const std::function<void()>& on_wait,
                                    std::unique_ptr<FileLock>* lock) {
  FileFacts facts;
  if (Status s = LookAt(path, &facts); !s.ok()) return s;
  // A lock file the overlay made exists only in memory, so it too gets the empty lock, and
  // `on_wait` is not called.
  if (!facts.exists || named_.count(path.View())) {
    *lock = std::make_unique<NoLock>();
    return Status();
  }
  return host_.LockBoard(path, on_wait, lock);
}

Status OverlayFileSystem::ReplaceFile(PathArg from, PathArg to) {
  bool from_host = true;
  std::shared_ptr<Node> node = Find(from, from_host);
  if (from_host) {
    std::unique_ptr<ReadableFile> file;
    if (Status s = host_.OpenForReading(from, &file); !s.ok()) return s;
    // Takes the source in whole, since its bytes must be in a node before another name can lead to
    // them. The result is kept until the file has been closed.
    Status adopted = Adopt(*file, node);
    file->Close().IgnoreError();  // only read
    if (!adopted.ok()) return adopted;
  } else if (!node) {
    return NoSuchFile("replace", from);
  }
  // Where `to` leads: a name of the overlay's, or the host's file under it,
  // which every other name of that file then finds replaced too.
  std::shared_ptr<Node>* slot = nullptr;
  if (auto named = named_.find(to.View()); named != named_.end()) {
    // A null entry serves as well: the name was removed, and the rename fills it again.
    slot = &named->second;
  } else {
    FileFacts facts;
    if (Status s = host_.LookAt(to, &facts); !s.ok()) return s;
    if (facts.is_directory) return Refused("replace", to, "a directory is in the way");
    bool host_file = facts.exists && !facts.is_link;
    // The host's attribute counts only while the overlay holds nothing for the file; after that
    // the node's own flag, checked below, decides.
    if (host_file && !over_host_.count(KeyOf(facts.identity)) && facts.read_only) {
      return Refused("replace", to, "it is read-only");
    }
    slot = host_file ? &over_host_[KeyOf(facts.identity)] : &named_[std::string(to.View())];
  }
  if (*slot && (*slot)->read_only) return Refused("replace", to, "it is read-only");
  std::shared_ptr<Node>& old = *slot;
  // Only the map's pointer changes. After files.bak replaces files.bbs, the host's key for
  // files.bbs leads to the copy, which keeps its own identity, so a node's identity need not match
  // its key.
  old = node;
  // Set to null, not erased, or a host file of that name would show again.
  named_[std::string(from.View())] = nullptr;
  return Status();
}

Status OverlayFileSystem::RemoveFile(PathArg path) {
  if (auto named = named_.find(path.View()); named != named_.end()) {
    // The entry stays as null to keep hiding the host's file, and removing the name twice
    // succeeds.
    named->second = nullptr;
    return Status();
  }
  FileFacts facts;
  if (Status s = host_.LookAt(path, &facts); !s.ok()) return s;
  if (facts.is_directory) return Refused("remove", path, "it is a directory");
  // The name goes; the file stays under any other name it has.
  if (facts.exists) named_[std::string(path.View())] = nullptr;
  return Status();
}

Status OverlayFileSystem::SyncDirectoryOf(PathArg) { return Status(); }

Status OverlayFileSystem::LookAt(PathArg path, FileFacts* facts) {
  *facts = FileFacts();
  std::shared_ptr<Node> node;
  if (auto named = named_.find(path.View()); named != named_.end()) {
    node = named->second;
  } else {
    if (Status s = host_.LookAt(path, facts); !s.ok()) return s;
    // Links and directories are reported as the host has them; unlike Find, this does not look for
    // a held file behind a link.
    if (!facts->exists || facts->is_link || facts->is_directory) return Status();
    auto over = over_host_.find(KeyOf(facts->identity));
    if (over == over_host_.end()) return Status();
    node = over->second;
  }
  *facts = FileFacts();
  if (!node) return Status();
  facts->exists = true;
  facts->read_only = node->read_only;
  facts->identity = node->identity;
  return Status();
}

Status OverlayFileSystem::IdentifyFile(PathArg path, FileIdentity* identity) {
  bool host = true;
  std::shared_ptr<Node> node = Find(path, host);
  if (host) return host_.IdentifyFile(path, identity);
  if (!node) return NoSuchFile("identify", path);
  *identity = node->identity;
  return Status();
}

Status OverlayFileSystem::LinkTarget(PathArg path, std::string* target) {
  // The overlay makes no links: a name of its own leads to itself.
  if (named_.count(path.View())) {
    // This holds for removed names too: the path comes back without asking whether a file is
    // there.
    target->assign(path.View());
    return Status();
  }
  return host_.LinkTarget(path, target);
}

bool OverlayFileSystem::IsPlainFile(PathArg path) {
  bool host = true;
  std::shared_ptr<Node> node = Find(path, host);
  return host ? host_.IsPlainFile(path) : node != nullptr;
}

Status OverlayFileSystem::ListNames(PathArg directory, std::vector<std::string>* names) {
  if (Status s = host_.ListNames(directory, names); !s.ok()) return s;
  std::string_view prefix = directory.View();
  for (const auto& [path, node] : named_) {
    // Matches by the path's exact text: for "C:\BBS\", the name "C:\BBS\NEW.TXT" leaves "NEW.TXT",
    // while "C:\BBS\SUB\A.TXT" leaves a separator and is skipped below.
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = path.substr(prefix.size());
    if (name.find_first_of("\\/") != std::string::npos) continue;
    auto listed = std::find(names->begin(), names->end(), name);
    // Files held only by host identity need nothing here, as the host already lists their names. A
    // name that is both made here and listed by the host is not added twice.
    if (!node && listed != names->end()) names->erase(listed);
    if (node && listed == names->end()) names->push_back(name);
  }
  return Status();
}
