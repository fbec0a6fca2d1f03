#include "filelist/list_copy.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/failure_places.h"
#include "base/fnv1a.h"
#include "platform/file_system.h"
#include "platform/record_file.h"
#include "platform/text_writer.h"
#include "textutil/text_ops.h"

namespace {

Status Refused(const Directory& directory, const char* why) {
  return Status::IoError(kAccessDenied, "create", directory.path() + std::string(kBackupName), "", why)
      .At(kCheckBackup);
}

// How often what a writer appended during the copy is copied after it,
// before the copy goes in as it is: what comes later is carried over from the
// old file once it is replaced.
constexpr int kGrowthRounds = 4;

constexpr size_t kChunk = 64 * 1024;

// Copies the list's bytes from `from` up to `to` (or its end) into `out`,
// hashing them into `digest`; `at` is where the copy stopped.
Status CopyRange(ReadableFile& list, uint64_t from, uint64_t to, TextWriter& out, uint64_t& digest, uint64_t& at) {
  auto buffer = std::make_unique<char[]>(kChunk);
  at = from;
  while (at < to) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, to - at));
    size_t got = 0;
    if (Status s = list.ReadAt(at, buffer.get(), want, &got); !s.ok()) return s.At(kReadCopied);
    if (got == 0) break;
    std::string_view bytes(buffer.get(), got);
    digest = Fnv1a(bytes, digest);
    if (Status s = out.Write(bytes); !s.ok()) return s.At(kWriteCopied);
    at += got;
  }
  return Status();
}

// The list with each line's head replaced, into `out`. `changed` when a head
// is not where it stood.
Status CopyRaised(ReadableFile& list, const std::vector<StagedLine>& lines, TextWriter& out, ListCopy& copy,
                  bool& changed) {
  uint64_t at = 0;
  for (const StagedLine& line : lines) {
    uint64_t reached = 0;
    if (Status s = CopyRange(list, at, line.offset, out, copy.digest, reached); !s.ok()) return s;
    std::string head(line.old_head.length, '\0');
    size_t got = 0;
    if (reached == line.offset && !head.empty()) {
      if (Status s = list.ReadAt(line.offset, head.data(), head.size(), &got); !s.ok()) {
        return s.At(kReadRaisedLine);
      }
    }
    if (reached != line.offset || got != head.size() || head != line.old_head.View()) {
      changed = true;
      return Status();
    }
    copy.digest = Fnv1a(head, copy.digest);
    if (Status s = out.Write(line.new_head); !s.ok()) return s.At(kWriteRaisedLine);
    at = line.offset + head.size();
  }
  return CopyRange(list, at, UINT64_MAX, out, copy.digest, copy.bytes_read);
}

// What a writer that takes no lock appended while the list was copied,
// copied after it. `changed` when the list changed otherwise.
Status CopyGrowth(ReadableFile& list, TextWriter& out, ListCopy& copy, bool& changed) {
  for (int round = 0; round < kGrowthRounds; ++round) {
    FileIdentity now;
    if (Status s = list.Identify(&now); !s.ok()) return s.At(kCheckList);
    if (now.size == copy.bytes_read) return Status();
    if (now.size < copy.bytes_read || !StillBegins(list, copy.bytes_read, copy.digest)) {
      changed = true;
      return Status();
    }
    uint64_t from = copy.bytes_read;
    if (Status s = CopyRange(list, from, now.size, out, copy.digest, copy.bytes_read); !s.ok()) {
      return s.At(kWriteAppended);
    }
  }
  return Status();
}

}  // namespace

Status PrepareBackup(Directory& directory, std::string_view list_name) {
  FileFacts backup, list;
  if (Status s = directory.LookAt(kBackupName, &backup); !s.ok()) return s.At(kCheckBackup);
  if (!backup.exists) return Status();
  if (Status s = directory.LookAt(list_name, &list); !s.ok()) return s.At(kCheckBackup);
  // Written through, a backup that is the list would empty the list under
  // the copy being made of it.
  if (list.exists && backup.identity.device == list.identity.device && backup.identity.inode == list.identity.inode) {
    return Refused(directory, "files.bak is the list itself under another name");
  }
  if (backup.is_link) return Refused(directory, "files.bak is a symbolic link");
  if (backup.is_directory) return Refused(directory, "files.bak is a directory");
  if (backup.read_only) return Refused(directory, "files.bak is read-only");
  // Under the board's lock and the list's, a files.bak can only be what a
  // dead run left.
  if (Status s = directory.RemoveFile(kBackupName); !s.ok()) return s.At(kCheckBackup);
  return Status();
}

Status WriteListCopy(Directory& directory, std::string_view list_name, ReadableFile& list,
                     const std::vector<StagedLine>& lines, ListCopy& copy, bool& changed) {
  copy = ListCopy();
  copy.digest = kFnv1aStart;
  changed = false;
  std::unique_ptr<WritableFile> made;
  if (Status s = directory.CreateReplacement(kBackupName, list_name, &made, &copy.owner_kept); !s.ok()) {
    return s.At(kCreateBackup);
  }
  TextWriter out(std::move(made));
  Status result = CopyRaised(list, lines, out, copy, changed);
  if (result.ok() && !changed) result = CopyGrowth(list, out, copy, changed);
  // Durable before the rename, so a crash leaves the old list or the new one.
  if (result.ok() && !changed) {
    result = out.Sync();
    if (!result.ok()) result = result.At(kSyncBackup);
  }
  Status closed = out.Close();
  if (result.ok() && !closed.ok()) result = closed.At(kCloseBackup);
  // After a failure, which is reported, or for a list that changed and is
  // copied afresh: a files.bak that stays is cleared by the next copy.
  if (!result.ok() || changed) directory.RemoveFile(kBackupName).IgnoreError();
  return result;
}

bool StillBegins(ReadableFile& file, uint64_t bytes, uint64_t digest) {
  uint64_t now = kFnv1aStart;
  auto buffer = std::make_unique<char[]>(kChunk);
  for (uint64_t at = 0; at < bytes;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, bytes - at));
    size_t got = 0;
    if (!file.ReadAt(at, buffer.get(), want, &got).ok() || got == 0) return false;
    now = Fnv1a(std::string_view(buffer.get(), got), now);
    at += got;
  }
  return now == digest;
}
