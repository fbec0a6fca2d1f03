#include "filelist/list_rewrite.h"

#include "filelist/counter_field.h"
#include "platform/files.h"
#include "run/failure.h"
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

void Check(int code, uint16_t step) { CheckIo(code, FailPlace(kPlaceListRewrite, step)); }

// Carries the rest of a line past its first 255 characters, so no line is cut.
void FinishLine(dos::TextReader& list, dos::TextWriter& backup, bool more) {
  if (more) Check(list.CopyRestOfLine(backup), kCopyRestOfLine);
  Check(backup.WriteLineEnd(), kWriteLineEnd);
}

void CopyLine(dos::TextReader& list, dos::TextWriter& backup) {
  ShortText head;
  bool more = false;
  Check(list.ReadLineHead(head, more), kReadCopiedLine);
  Check(backup.Write(head.View()), kWriteCopiedLine);
  FinishLine(list, backup, more);
}

void WriteBumpedLine(dos::TextReader& list, dos::TextWriter& backup, const BumpedLine& bumped) {
  ShortText old_head;
  bool more = false;
  Check(list.ReadLineHead(old_head, more), kReadRaisedLine);
  Check(backup.Write(bumped.name_column.View()), kWriteRaisedLine);
  Check(backup.Write(bumped.counter.View()), kWriteRaisedLine);
  Check(backup.Write(" "), kWriteRaisedLine);
  Check(backup.Write(bumped.description.View()), kWriteRaisedLine);
  FinishLine(list, backup, more);
}

ShortText InArea(const ShortText& area, std::string_view file_name) {
  ShortText path = area;
  path.Append(file_name);
  return path;
}

}  // namespace

bool RewriteList(const ShortText& area, uint32_t line_number, const BumpedLine& bumped,
                 const dos::FileIdentity& read_as) {
  ShortText list_path = InArea(area, "files.bbs");
  ShortText backup_path = InArea(area, "files.bak");
  // A list shared through a link is replaced where it is kept: renaming over
  // the link would cut this area off from the shared list.
  ShortText kept_at;
  Check(dos::LinkTarget(list_path, kept_at), kFindList);
  if (!(kept_at == list_path)) {
    list_path = kept_at;
    backup_path = InArea(WithTrailingBackslash(DirectoryOf(kept_at)), "files.bak");
  }

  dos::TextWriter backup;
  Check(backup.Create(backup_path), kCreateBackup);
  dos::TextReader list;
  Check(list.Open(list_path), kOpenList);
  for (uint32_t n = 1; n < line_number; ++n) CopyLine(list, backup);
  WriteBumpedLine(list, backup, bumped);
  for (;;) {
    bool at_end = false;
    Check(list.AtEnd(at_end), kListAtEnd);
    if (at_end) break;
    CopyLine(list, backup);
  }
  // Durable before the rename, so a crash leaves the old list or the new one.
  Check(backup.Sync(), kSyncBackup);
  Check(backup.Close(), kCloseBackup);
  Check(list.Close(), kCloseList);
  // On a board that is live, another node may have added an upload to the
  // list since it was searched; replacing it now would drop that entry.
  dos::FileIdentity now;
  Check(dos::IdentifyFile(list_path, now), kCheckList);
  if (!(now == read_as)) return false;
  Check(dos::ReplaceFile(backup_path, list_path), kReplaceList);
  return true;
}
