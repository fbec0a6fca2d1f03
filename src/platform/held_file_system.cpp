/*
 * Routes each file operation either to the held directory or to the file system beneath. HeldName
 * makes the choice from the path's text alone, and the operation then gets the bare name or the
 * full path. Until Hold has succeeded, everything goes to the base.
 */
#include "platform/held_file_system.h"

// The old directory is let go first, so a failed Hold does not leave the former one in use.
Status HeldFileSystem::Hold(std::string_view directory) {
  held_.reset();
  return base_.HoldDirectory(directory, &held_);
}

// The directory part must match the held path character for character. With "C:\ZD\" held,
// "C:\ZD\a.cfg" gives "a.cfg", but "c:\zd\a.cfg" goes to the base, as does another spelling of the
// same place. The view points into the path's text.
std::optional<std::string_view> HeldFileSystem::HeldName(PathArg path) const {
  if (!held_ || path.Empty() || DirectoryPart(path.View()) != held_->path()) return std::nullopt;
  return NamePart(path.View());
}

Status HeldFileSystem::OpenForReading(PathArg path, std::unique_ptr<ReadableFile>* file) {
  if (auto name = HeldName(path)) return held_->OpenForReading(*name, file);
  return base_.OpenForReading(path, file);
}

Status HeldFileSystem::OpenForUpdate(PathArg path, std::unique_ptr<ReadableFile>* file) {
  if (auto name = HeldName(path)) return held_->OpenForUpdate(*name, file);
  return base_.OpenForUpdate(path, file);
}

Status HeldFileSystem::CreateForWriting(PathArg path, std::unique_ptr<WritableFile>* file) {
  if (auto name = HeldName(path)) return held_->CreateForWriting(*name, file);
  return base_.CreateForWriting(path, file);
}

Status HeldFileSystem::CreateReplacement(PathArg path, PathArg original, std::unique_ptr<WritableFile>* file,
                                         bool* owner_kept) {
  auto name = HeldName(path), original_name = HeldName(original);
  // Both files must be in the held directory, since its call takes names only; if either lies
  // elsewhere, both go to the base with full paths.
  if (name && original_name) return held_->CreateReplacement(*name, *original_name, file, owner_kept);
  return base_.CreateReplacement(path, original, file, owner_kept);
}

Status HeldFileSystem::OpenLocked(PathArg path, bool wait, std::unique_ptr<UpdatableFile>* file, bool* busy) {
  if (auto name = HeldName(path)) return held_->OpenLocked(*name, wait, file, busy);
  return base_.OpenLocked(path, wait, file, busy);
}

Status HeldFileSystem::LockBoard(PathArg path, const std::function<void()>& on_wait, std::unique_ptr<FileLock>* lock) {
  if (auto name = HeldName(path)) return held_->LockBoard(*name, on_wait, lock);
  return base_.LockBoard(path, on_wait, lock);
}

Status HeldFileSystem::ReplaceFile(PathArg from, PathArg to) {
  auto from_name = HeldName(from), to_name = HeldName(to);
  // Same rule as for CreateReplacement: one name outside sends the pair to the base.
  if (from_name && to_name) return held_->ReplaceFile(*from_name, *to_name);
  return base_.ReplaceFile(from, to);
}

Status HeldFileSystem::RemoveFile(PathArg path) {
  if (auto name = HeldName(path)) return held_->RemoveFile(*name);
  return base_.RemoveFile(path);
}

Status HeldFileSystem::SyncDirectoryOf(PathArg path) {
  if (auto name = HeldName(path)) return held_->SyncEntry(*name);
  return base_.SyncDirectoryOf(path);
}

Status HeldFileSystem::LookAt(PathArg path, FileFacts* facts) {
  if (auto name = HeldName(path)) return held_->LookAt(*name, facts);
  return base_.LookAt(path, facts);
}

Status HeldFileSystem::IdentifyFile(PathArg path, FileIdentity* identity) {
  if (auto name = HeldName(path)) return held_->IdentifyFile(*name, identity);
  return base_.IdentifyFile(path, identity);
}

bool HeldFileSystem::IsPlainFile(PathArg path) {
  if (auto name = HeldName(path)) return held_->IsPlainFile(*name);
  return base_.IsPlainFile(path);
}

Status HeldFileSystem::ListNames(PathArg directory, std::vector<std::string>* names) {
  // Compares the whole path, because here it names the directory itself; HeldName would make an
  // empty name of it.
  if (held_ && directory.View() == held_->path()) return held_->ListNames(names);
  return base_.ListNames(directory, names);
}

Status HeldFileSystem::HoldDirectory(PathArg directory, std::unique_ptr<Directory>* held) {
  // Gives the caller a directory of its own and leaves held_ alone; only Hold changes where paths
  // are routed.
  return base_.HoldDirectory(directory, held);
}
