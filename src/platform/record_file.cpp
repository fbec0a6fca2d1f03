/*
 * Reads small files whole and replaces them through a scratch file and a rename, so a write that
 * fails halfway leaves the old file in place. Replacing clears a leftover at the scratch name,
 * then creates, appends, syncs, closes and renames, in that order. A failed read or write is
 * reported ahead of a failed close, which counts only when all before it went well.
 */
#include "platform/record_file.h"

#include <memory>
#include <string>
#include <vector>

Status ReadFirstRecord(FileSystem& files, PathArg path, uint8_t (&record)[kRecordSize]) {
  std::unique_ptr<ReadableFile> file;
  if (Status s = files.OpenForUpdate(path, &file); !s.ok()) return s;
  size_t got = 0;
  Status result;
  // Read may give less than was asked, so the loop goes on from `got`: 4 bytes and then 2 fill the
  // 6-byte record.
  while (result.ok() && got < kRecordSize) {
    size_t n = 0;
    result = file->Read(reinterpret_cast<char*>(record) + got, kRecordSize - got, &n);
    if (result.ok() && n == 0) {
      result = Status::IoError(kReadPastEnd, "read", path.View(), "", "the file is shorter than one record");
    }
    got += n;
  }
  Status closed = file->Close();
  return result.ok() ? closed : result;
}

Status ReplaceWithRecord(FileSystem& files, const std::string& path, const uint8_t (&record)[kRecordSize]) {
  return ReplaceContents(files, path, ScratchNameFor(files, path),
                         std::string_view(reinterpret_cast<const char*>(record), kRecordSize));
}

Status ClearStaleScratch(FileSystem& files, PathArg path) {
  FileFacts facts;
  if (Status s = files.LookAt(path, &facts); !s.ok()) return s;
  // Nothing there counts as cleared, so callers need not look first.
  if (!facts.exists) return Status();
  if (facts.is_link || facts.is_directory) {
    return Status::IoError(kAccessDenied, "create", path.View(), "",
                           facts.is_link ? "a symbolic link is in the way" : "a directory is in the way");
  }
  return files.RemoveFile(path);
}

Status ReplaceContents(FileSystem& files, PathArg path, PathArg scratch, std::string_view bytes, bool sync_directory) {
  if (Status s = ClearStaleScratch(files, scratch); !s.ok()) return s;
  std::unique_ptr<WritableFile> file;
  bool owner_kept = true;
  if (Status s = files.CreateReplacement(scratch, path, &file, &owner_kept); !s.ok()) return s;
  Status result = file->Append(bytes);
  // Synced before the rename, or a power cut could leave `path` naming data that never reached the
  // disk.
  if (result.ok()) result = file->Sync();
  Status closed = file->Close();
  if (result.ok()) result = closed;
  if (result.ok()) result = files.ReplaceFile(scratch, path);
  if (!result.ok()) {
    files.RemoveFile(scratch).IgnoreError();  // the failure is reported; a next run clears it
    return result;
  }
  // The rename is durable only once its directory is.
  return sync_directory ? files.SyncDirectoryOf(path) : Status();
}

Status ReadContents(FileSystem& files, PathArg path, size_t limit, std::string& bytes) {
  std::unique_ptr<ReadableFile> file;
  if (Status s = files.OpenForReading(path, &file); !s.ok()) return s;
  bytes.clear();
  Status result;
  char buffer[4096];
  for (;;) {
    size_t got = 0;
    result = file->Read(buffer, sizeof buffer, &got);
    if (!result.ok() || got == 0) break;
    bytes.append(buffer, got);
    // Tested after the append, so on this failure `bytes` holds up to 4096 bytes more than
    // `limit`.
    if (bytes.size() > limit) {
      result = Status::IoError(kReadPastEnd, "read", path.View(), "", "the file is longer than it can be");
      break;
    }
  }
  Status closed = file->Close();
  return result.ok() ? closed : result;
}

std::string ScratchNameFor(FileSystem& files, std::string_view path) {
  return std::string(path) + "." + files.ScratchTag();
}

Status ClearDeadRunsScratch(FileSystem& files, std::string_view path) {
  // The directory keeps its separator: "C:\BBS\zdlast.run" splits after the last '\',
  // "C:zdlast.run" after the colon.
  size_t slash = path.find_last_of("\\:");
  std::string_view directory = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  std::string prefix = std::string(path.substr(directory.size())) + ".";
  std::vector<std::string> names;
  if (Status s = files.ListNames(directory, &names); !s.ok()) return s;
  for (const std::string& name : names) {
    // A name equal to the prefix has an empty tag, which the digit test below would let through.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string_view tag = std::string_view(name).substr(prefix.size());
    // "zdlast.run.1234" is cleared, "zdlast.run.bak" is left alone.
    if (tag.find_first_not_of("0123456789") != std::string_view::npos) continue;
    if (Status s = ClearStaleScratch(files, std::string(directory) + name); !s.ok()) return s;
  }
  return Status();
}
