#include "filelist/list_rewrite.h"

#include <algorithm>

#include "base/fnv1a.h"
#include "platform/file_system.h"
#include "platform/record_file.h"
#include "platform/text_reader.h"
#include "platform/text_writer.h"
#include "textutil/text_ops.h"

namespace {

Status Failed(const Status& s, ListRewriteStep step) { return RewriteFailed(s, step); }

Status Refused(const ShortText& path, const char* why) {
  return Failed(Status::IoError(kAccessDenied, "create", path.View(), "", why), kCheckBackup);
}

// The line end written after each line of the copy. A line that ended in LF
// alone keeps LF alone, so a list kept by host tools stays as they wrote it;
// CR and CR LF are written as CR LF, as DOS readers expect. A last line with
// no end gets the end of the line before it.
class LineEndKeeper {
 public:
  std::string_view After(const TextReader& list) {
    switch (list.LastLineEnd()) {
      case LineEnd::kLF:
        end_ = "\n";
        break;
      case LineEnd::kCR:
      case LineEnd::kCRLF:
        end_ = "\r\n";
        break;
      case LineEnd::kNone:
        break;
    }
    return end_;
  }

 private:
  std::string_view end_ = "\r\n";
};

// Carries the rest of a line past its first 255 characters, so no line is cut.
Status FinishLine(TextReader& list, TextWriter& backup, bool more, LineEndKeeper& ends) {
  if (more) {
    if (Status s = list.CopyRestOfLine(backup); !s.ok()) return Failed(s, kCopyRestOfLine);
  }
  if (Status s = backup.Write(ends.After(list)); !s.ok()) return Failed(s, kWriteLineEnd);
  return Status();
}

Status CopyLine(TextReader& list, TextWriter& backup, LineEndKeeper& ends) {
  ShortText head;
  bool more = false;
  if (Status s = list.ReadLineHead(head, more); !s.ok()) return Failed(s, kReadCopiedLine);
  if (Status s = backup.Write(head.View()); !s.ok()) return Failed(s, kWriteCopiedLine);
  return FinishLine(list, backup, more, ends);
}

Status WriteBumpedLine(TextReader& list, TextWriter& backup, const BumpedLine& bumped, LineEndKeeper& ends) {
  ShortText old_head;
  bool more = false;
  if (Status s = list.ReadLineHead(old_head, more); !s.ok()) return Failed(s, kReadRaisedLine);
  for (std::string_view part :
       {bumped.name_column.View(), bumped.counter.View(), std::string_view(" "), bumped.description.View()}) {
    if (Status s = backup.Write(part); !s.ok()) return Failed(s, kWriteRaisedLine);
  }
  return FinishLine(list, backup, more, ends);
}

Status AtEnd(TextReader& list, bool& at_end) {
  if (Status s = list.AtEnd(at_end); !s.ok()) return Failed(s, kListAtEnd);
  return Status();
}

// Every line of the list into the backup, the raised ones raised.
Status CopyRaised(TextReader& list, TextWriter& backup, const std::vector<LineRaise>& raises, bool& ended_early) {
  uint32_t number = 1;
  bool at_end = false;
  LineEndKeeper ends;
  for (const LineRaise& raise : raises) {
    for (; number < raise.number; ++number) {
      if (Status s = AtEnd(list, at_end); !s.ok() || at_end) {
        ended_early = at_end;
        return s;
      }
      if (Status s = CopyLine(list, backup, ends); !s.ok()) return s;
    }
    if (Status s = AtEnd(list, at_end); !s.ok() || at_end) {
      ended_early = at_end;
      return s;
    }
    if (Status s = WriteBumpedLine(list, backup, raise.bumped, ends); !s.ok()) return s;
    ++number;
  }
  for (;;) {
    if (Status s = AtEnd(list, at_end); !s.ok() || at_end) return s;
    if (Status s = CopyLine(list, backup, ends); !s.ok()) return s;
  }
}

}  // namespace

Status PrepareBackup(FileSystem& files, const ShortText& kept_at, ShortText& backup_path) {
  backup_path = WithTrailingBackslash(DirectoryOf(kept_at));
  backup_path.Append("files.bak");
  FileFacts backup, list;
  if (Status s = files.LookAt(backup_path, &backup); !s.ok()) return Failed(s, kCheckBackup);
  if (!backup.exists) return Status();
  if (Status s = files.LookAt(kept_at, &list); !s.ok()) return Failed(s, kCheckBackup);
  // Written through, a backup that is the list would empty the list under
  // the copy being made of it.
  if (list.exists && backup.identity.device == list.identity.device && backup.identity.inode == list.identity.inode) {
    return Refused(backup_path, "files.bak is the list itself under another name");
  }
  if (backup.is_link) return Refused(backup_path, "files.bak is a symbolic link");
  if (backup.is_directory) return Refused(backup_path, "files.bak is a directory");
  if (backup.read_only) return Refused(backup_path, "files.bak is read-only");
  // Under the board's lock and the list's, a files.bak can only be what a
  // dead run left.
  if (Status s = ClearStaleScratch(files, backup_path); !s.ok()) return Failed(s, kCheckBackup);
  return Status();
}

Status WriteRaisedCopy(FileSystem& files, ReadableFile& list, const ShortText& backup_path, const ShortText& kept_at,
                       const std::vector<LineRaise>& raises, std::string_view appended, RaisedCopy& copy) {
  copy = RaisedCopy();
  bool& ended_early = copy.ended_early;
  TextWriter backup;
  if (Status s = backup.Create(files, backup_path, kept_at, copy.owner_kept); !s.ok()) {
    return Failed(s, kCreateBackup);
  }
  TextReader reader;
  Status result = reader.OpenOn(list);
  if (!result.ok()) result = Failed(result, kOpenList);
  reader.KeepDigest();
  if (result.ok()) result = CopyRaised(reader, backup, raises, ended_early);
  copy.bytes_read = reader.BytesRead();
  copy.digest = reader.Digest();
  if (result.ok() && !ended_early && !appended.empty()) {
    result = backup.Write(appended);
    if (!result.ok()) result = Failed(result, kWriteAppended);
  }
  // Durable before the rename, so a crash leaves the old list or the new one.
  if (result.ok() && !ended_early) {
    result = backup.Sync();
    if (!result.ok()) result = Failed(result, kSyncBackup);
  }
  Status closed = backup.Close();
  if (result.ok() && !closed.ok()) result = Failed(closed, kCloseBackup);
  reader.Close();
  if (!result.ok() || ended_early) files.RemoveFile(backup_path);
  return result;
}

bool StillBegins(ReadableFile& list, uint64_t bytes, uint64_t digest) {
  uint64_t now = kFnv1aStart;
  char buffer[64 * 1024];
  for (uint64_t at = 0; at < bytes;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, bytes - at));
    size_t got = 0;
    if (!list.ReadAt(at, buffer, want, &got).ok() || got == 0) return false;
    now = Fnv1a(std::string_view(buffer, got), now);
    at += got;
  }
  return now == digest;
}
