#include "platform/record_file.h"

#include <memory>
#include <string_view>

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
  ShortText scratch = ScratchNameFor(path);
  std::unique_ptr<WritableFile> file;
  if (Status s = files.CreateForWriting(scratch, &file); !s.ok()) return s;
  Status result = file->Append(std::string_view(reinterpret_cast<const char*>(record), kRecordSize));
  if (result.ok()) result = file->Sync();
  Status closed = file->Close();
  if (result.ok()) result = closed;
  if (result.ok()) result = files.ReplaceFile(scratch, path);
  if (!result.ok()) {
    files.RemoveFile(scratch);
    return result;
  }
  // The rename is durable only once its directory is; the stamp is in place
  // either way, so a failure here is not the run's.
  files.SyncDirectoryOf(path);
  return Status();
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
