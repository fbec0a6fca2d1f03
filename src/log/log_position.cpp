#include "log/log_position.h"

#include <vector>

namespace {

enum : uint16_t {
  kReadRecord = 1,
  kStoreRecord,
  kIdentifyLog,
  kReadLogEnd,
};

Status Failed(const Status& s, uint16_t step) { return s.At(FailPlace(kPlaceProgress, step)); }

Status ReadBytes(ReadableFile& file, uint64_t offset, size_t n, std::string& bytes) {
  bytes.assign(n, '\0');
  size_t have = 0;
  while (have < n) {
    size_t got = 0;
    if (Status s = file.ReadAt(offset + have, bytes.data() + have, n - have, &got); !s.ok()) return s;
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return Status();
}

}  // namespace

Status DecideResume(ReadableFile* log, const ProgressRecord& record, bool found, bool valid, ResumePoint& point) {
  point = ResumePoint();
  if (log == nullptr || !log->IsOnDisk()) {
    point.why_not = "the log is read from a pipe or a terminal, where no place can be kept";
    return Status();
  }
  if (!found) {
    point.why_not = "there is no record of where the last run stopped in the log";
    return Status();
  }
  if (!valid) {
    point.why_not = "the record of where the last run stopped (zdlast.pos) is damaged";
    return Status();
  }
  FileIdentity identity;
  if (Status s = log->Identify(&identity); !s.ok()) return Failed(s, kIdentifyLog);
  if (identity.device != record.log_device || identity.inode != record.log_inode) {
    point.why_not = "the log is not the file the last run read: it was replaced or rotated";
    return Status();
  }
  if (identity.size < record.offset) {
    point.why_not = "the log is shorter than where the last run stopped: it was cut or written anew";
    return Status();
  }
  std::string before;
  size_t span = record.offset < kFingerprintSize ? static_cast<size_t>(record.offset) : kFingerprintSize;
  if (Status s = ReadBytes(*log, record.offset - span, span, before); !s.ok()) return Failed(s, kReadLogEnd);
  if (before != record.fingerprint) {
    point.why_not = "the log no longer holds what the last run read: it was written anew";
    return Status();
  }

  point.resume = true;
  point.offset = record.offset;
  if (record.has_tail) {
    // The last line had no line end: it was whole if one follows now, and
    // was still being written if it goes on.
    std::string next;
    if (Status s = ReadBytes(*log, record.offset, 2, next); !s.ok()) return Failed(s, kReadLogEnd);
    if (!next.empty() && next[0] == '\r') {
      point.offset += next.size() > 1 && next[1] == '\n' ? 2 : 1;
    } else if (!next.empty() && next[0] == '\n') {
      point.offset += 1;
    } else if (!next.empty() && !(next == "\x1A")) {
      // A Ctrl-Z as the log's last byte ends it; anywhere else it is part
      // of the line.
      point.offset = record.tail_start;
      point.tail_grown = true;
      point.tail_name = record.tail_name;
    }
  }
  return Status();
}

Status MarkPosition(ReadableFile& log, uint64_t offset, ProgressRecord& record) {
  FileIdentity identity;
  if (Status s = log.Identify(&identity); !s.ok()) return Failed(s, kIdentifyLog);
  record.log_device = identity.device;
  record.log_inode = identity.inode;
  record.offset = offset;
  size_t span = offset < kFingerprintSize ? static_cast<size_t>(offset) : kFingerprintSize;
  if (Status s = ReadBytes(log, offset - span, span, record.fingerprint); !s.ok()) return Failed(s, kReadLogEnd);
  record.has_tail = false;
  record.tail_start = 0;
  record.tail_name = ShortText();
  return Status();
}
