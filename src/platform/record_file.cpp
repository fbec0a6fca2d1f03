#include "platform/record_file.h"

#include <memory>

Status ReadFirstRecord(FileSystem& files, const ShortText& path, uint8_t (&record)[kRecordSize]) {
  std::unique_ptr<ReadableFile> file;
  if (Status s = files.OpenForUpdate(path, &file); !s.ok()) return s;
  size_t got = 0;
  Status result;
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

Status ReplaceWithRecord(FileSystem& files, const ShortText& path, const uint8_t (&record)[kRecordSize]) {
  return ReplaceContents(files, path, ScratchNameFor(path),
                         std::string_view(reinterpret_cast<const char*>(record), kRecordSize));
}

Status ClearStaleScratch(FileSystem& files, const ShortText& path) {
  FileFacts facts;
  if (Status s = files.LookAt(path, &facts); !s.ok()) return s;
  if (!facts.exists) return Status();
  if (facts.is_link || facts.is_directory) {
    return Status::IoError(kAccessDenied, "create", path.View(), "",
                           facts.is_link ? "a symbolic link is in the way" : "a directory is in the way");
  }
  return files.RemoveFile(path);
}

Status ReplaceContents(FileSystem& files, const ShortText& path, const ShortText& scratch, std::string_view bytes,
                       bool sync_directory) {
  if (Status s = ClearStaleScratch(files, scratch); !s.ok()) return s;
  std::unique_ptr<WritableFile> file;
  bool owner_kept = true;
  if (Status s = files.CreateReplacement(scratch, path, &file, &owner_kept); !s.ok()) return s;
  Status result = file->Append(bytes);
  if (result.ok()) result = file->Sync();
  Status closed = file->Close();
  if (result.ok()) result = closed;
  if (result.ok()) result = files.ReplaceFile(scratch, path);
  if (!result.ok()) {
    files.RemoveFile(scratch);
    return result;
  }
  // The rename is durable only once its directory is.
  return sync_directory ? files.SyncDirectoryOf(path) : Status();
}

Status ReadContents(FileSystem& files, const ShortText& path, size_t limit, std::string& bytes) {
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
    if (bytes.size() > limit) {
      result = Status::IoError(kReadPastEnd, "read", path.View(), "", "the file is longer than it can be");
      break;
    }
  }
  Status closed = file->Close();
  return result.ok() ? closed : result;
}

ShortText ScratchNameFor(const ShortText& path) {
  std::string_view text = path.View();
  size_t start = text.find_last_of("\\:");
  start = start == std::string_view::npos ? 0 : start + 1;
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || dot < start) dot = text.size();
  ShortText scratch(text.substr(0, dot));
  scratch.Append(".$$$");
  return scratch;
}
