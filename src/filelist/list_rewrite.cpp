#include "filelist/list_rewrite.h"

#include "filelist/counter_field.h"
#include "platform/file_system.h"
#include "platform/text_reader.h"
#include "platform/text_writer.h"
#include "textutil/text_ops.h"

namespace {

// Places of failure, in the order the rewrite reaches them.
enum : uint16_t {
  kFindList = 1,
  kCreateBackup,
  kOpenList,
  kReadCopiedLine,
  kWriteCopiedLine,
  kReadRaisedLine,
  kWriteRaisedLine,
  kCopyRestOfLine,
  kWriteLineEnd,
  kListAtEnd,
  kSyncBackup,
  kCloseBackup,
  kCloseList,
  kCheckList,
  kReplaceList,
};

Status Failed(const Status& s, uint16_t step) { return s.At(FailPlace(kPlaceListRewrite, step)); }

// Carries the rest of a line past its first 255 characters, so no line is cut.
Status FinishLine(TextReader& list, TextWriter& backup, bool more) {
  if (more) {
    if (Status s = list.CopyRestOfLine(backup); !s.ok()) return Failed(s, kCopyRestOfLine);
  }
  if (Status s = backup.WriteLineEnd(); !s.ok()) return Failed(s, kWriteLineEnd);
  return Status();
}

Status CopyLine(TextReader& list, TextWriter& backup) {
  ShortText head;
  bool more = false;
  if (Status s = list.ReadLineHead(head, more); !s.ok()) return Failed(s, kReadCopiedLine);
  if (Status s = backup.Write(head.View()); !s.ok()) return Failed(s, kWriteCopiedLine);
  return FinishLine(list, backup, more);
}

Status WriteBumpedLine(TextReader& list, TextWriter& backup, const BumpedLine& bumped) {
  ShortText old_head;
  bool more = false;
  if (Status s = list.ReadLineHead(old_head, more); !s.ok()) return Failed(s, kReadRaisedLine);
  for (std::string_view part :
       {bumped.name_column.View(), bumped.counter.View(), std::string_view(" "), bumped.description.View()}) {
    if (Status s = backup.Write(part); !s.ok()) return Failed(s, kWriteRaisedLine);
  }
  return FinishLine(list, backup, more);
}

// Every line of the list into the backup, line `line_number` raised.
Status CopyRaised(TextReader& list, TextWriter& backup, uint32_t line_number, const BumpedLine& bumped) {
  for (uint32_t n = 1; n < line_number; ++n) {
    if (Status s = CopyLine(list, backup); !s.ok()) return s;
  }
  if (Status s = WriteBumpedLine(list, backup, bumped); !s.ok()) return s;
  for (;;) {
    bool at_end = false;
    if (Status s = list.AtEnd(at_end); !s.ok()) return Failed(s, kListAtEnd);
    if (at_end) return Status();
    if (Status s = CopyLine(list, backup); !s.ok()) return s;
  }
}

ShortText InArea(const ShortText& area, std::string_view file_name) {
  ShortText path = area;
  path.Append(file_name);
  return path;
}

}  // namespace

Status RewriteList(FileSystem& files, const ShortText& area, uint32_t line_number, const BumpedLine& bumped,
                   const FileIdentity& read_as, bool& replaced) {
  replaced = false;
  ShortText list_path = InArea(area, "files.bbs");
  ShortText backup_path = InArea(area, "files.bak");
  // A list shared through a link is replaced where it is kept: renaming over
  // the link would cut this area off from the shared list.
  ShortText kept_at;
  if (Status s = files.LinkTarget(list_path, &kept_at); !s.ok()) return Failed(s, kFindList);
  if (!(kept_at == list_path)) {
    list_path = kept_at;
    backup_path = InArea(WithTrailingBackslash(DirectoryOf(kept_at)), "files.bak");
  }

  TextWriter backup;
  if (Status s = backup.Create(files, backup_path); !s.ok()) return Failed(s, kCreateBackup);
  TextReader list;
  if (Status s = list.Open(files, list_path); !s.ok()) return Failed(s, kOpenList);
  if (Status s = CopyRaised(list, backup, line_number, bumped); !s.ok()) return s;
  // Durable before the rename, so a crash leaves the old list or the new one.
  if (Status s = backup.Sync(); !s.ok()) return Failed(s, kSyncBackup);
  if (Status s = backup.Close(); !s.ok()) return Failed(s, kCloseBackup);
  if (Status s = list.Close(); !s.ok()) return Failed(s, kCloseList);
  // On a board that is live, another node may have added an upload to the
  // list since it was searched; replacing it now would drop that entry.
  FileIdentity now;
  if (Status s = files.IdentifyFile(list_path, &now); !s.ok()) return Failed(s, kCheckList);
  if (!(now == read_as)) return Status();
  if (Status s = files.ReplaceFile(backup_path, list_path); !s.ok()) return Failed(s, kReplaceList);
  replaced = true;
  return Status();
}
