#include "log/log_position.h"

#include <algorithm>
#include <vector>

#include "base/failure_places.h"
#include "base/fnv1a.h"

namespace {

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

// Goes on in `file`, which holds the place.
Status GoOn(ReadableFile& file, const LogPlace& place, ResumePoint& point) {
  point.resume = true;
  point.offset = place.offset;
  if (!place.has_tail) return Status();
  // The last line had no line end: it was whole if one follows now, and
  // was still being written if it goes on.
  std::string next;
  if (Status s = ReadBytes(file, place.offset, 2, next); !s.ok()) return s.At(kReadLogEnd);
  if (!next.empty() && next[0] == '\r') {
    point.offset += next.size() > 1 && next[1] == '\n' ? 2 : 1;
  } else if (!next.empty() && next[0] == '\n') {
    point.offset += 1;
  } else if (!next.empty() && next != "\x1A") {
    // A Ctrl-Z as the log's last byte ends it; anywhere else it is part of
    // the line.
    point.offset = place.tail_start;
    point.tail_grown = true;
    point.tail_name = place.tail_name;
  }
  return Status();
}

// Rotated logs compressed are not read: their bytes are not the log's.
bool Compressed(std::string_view name) {
  for (std::string_view end : {".gz", ".bz2", ".xz", ".zst", ".Z"}) {
    if (name.ends_with(end)) return true;
  }
  return false;
}

bool StartsCaseBlind(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    char a = text[i], b = start[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// Looks beside the log for the file a rotation made of it ("activity.log.1",
// "activity.log-20261217", "activity.log.0"): one whose name begins with the
// log's, that holds the place. Those on the recorded inode are tried first,
// as a rename keeps it.
Status FindRotated(FileSystem& files, const ShortText& log_path, const LogPlace& place, ResumePoint& point) {
  std::string_view path = log_path.View();
  size_t cut = path.find_last_of("\\/:");
  std::string directory(cut == std::string_view::npos ? "" : path.substr(0, cut + 1));
  std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
  std::vector<std::string> names;
  // A directory that cannot be listed offers nothing to go on from; the
  // stamp then decides, as said.
  if (name.empty() || !files.ListNames(directory, &names).ok()) return Status();
  std::vector<std::pair<bool, std::string>> candidates;  // (not on the recorded inode, path)
  for (const std::string& other : names) {
    if (other.size() <= name.size() || !StartsCaseBlind(other, name) || Compressed(other)) continue;
    std::string candidate = directory + other;
    // Only a plain file: a FIFO would wait for a writer.
    if (!files.IsPlainFile(candidate)) continue;
    FileIdentity identity;
    if (!files.IdentifyFile(candidate, &identity).ok() || identity.size < place.offset) continue;
    candidates.emplace_back(!(identity.device == place.device && identity.inode == place.inode), candidate);
  }
  std::sort(candidates.begin(), candidates.end());
  for (const auto& [other_inode, candidate] : candidates) {
    std::unique_ptr<ReadableFile> file;
    if (Status s = files.OpenForReading(candidate, &file); !s.ok()) return s.At(kLookAtRotated);
    bool holds = false;
    if (Status s = HoldsPlace(*file, place, holds); !s.ok()) return s.At(kLookAtRotated);
    if (holds) {
      point.rotated = std::move(file);
      point.rotated_path = candidate;
      return Status();
    }
    // Only read, and not the one: nothing of it is lost if the close fails.
    file->Close().IgnoreError();
  }
  return Status();
}

// Why the log as it is now does not hold the place.
Status WhyNot(ReadableFile& log, const LogPlace& place, std::string& why) {
  FileIdentity identity;
  if (Status s = log.Identify(&identity); !s.ok()) return s.At(kIdentifyLog);
  bool same_file = identity.inode == place.inode;
  const std::string lost =
      ", and no file beside it holds what the last run read (a rotated log compressed or "
      "moved away), so the sends logged between the last run and the ";
  if (same_file && identity.size < place.offset) {
    why = "the log is shorter than where the last run stopped: it was cut or written anew" + lost +
          "cut could not be counted";
  } else if (same_file) {
    why = "the log no longer holds what the last run read: it was cut or written anew" + lost +
          "cut could not be counted";
  } else {
    why = "the log is not the file the last run read: it was replaced or rotated" + lost +
          "rotation could not be counted";
  }
  return Status();
}

}  // namespace

Status HoldsPlace(ReadableFile& file, const LogPlace& place, bool& holds) {
  holds = false;
  FileIdentity identity;
  if (Status s = file.Identify(&identity); !s.ok()) return s.At(kIdentifyLog);
  // An earlier record kept no head: its log is known by its inode too.
  if (!place.has_head && identity.inode != place.inode) return Status();
  if (identity.size < place.offset) return Status();
  std::string before;
  size_t span = place.offset < kFingerprintSize ? static_cast<size_t>(place.offset) : kFingerprintSize;
  if (Status s = ReadBytes(file, place.offset - span, span, before); !s.ok()) return s.At(kReadLogEnd);
  if (before != place.fingerprint) return Status();
  if (place.has_head) {
    std::string head;
    if (Status s = ReadBytes(file, 0, place.head_size, head); !s.ok()) return s.At(kReadLogEnd);
    if (head.size() != place.head_size || Fnv1a(head) != place.head_digest) return Status();
  }
  holds = true;
  return Status();
}

Status DecideResume(FileSystem& files, const ShortText& log_path, ReadableFile* log, const LogPlace& place, bool found,
                    bool valid, ResumePoint& point) {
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
  if (!place.known) {
    point.why_not = "the last run stopped while it passed over the lines logged before it, and kept no place";
    return Status();
  }
  bool holds = false;
  if (Status s = HoldsPlace(*log, place, holds); !s.ok()) return s;
  if (holds) return GoOn(*log, place, point);
  if (Status s = FindRotated(files, log_path, place, point); !s.ok()) return s;
  if (point.rotated) return GoOn(*point.rotated, place, point);
  return WhyNot(*log, place, point.why_not);
}

Status MarkPosition(ReadableFile& log, uint64_t offset, LogPlace& place) {
  FileIdentity identity;
  if (Status s = log.Identify(&identity); !s.ok()) return s.At(kIdentifyLog);
  place = LogPlace();
  place.known = true;
  place.device = identity.device;
  place.inode = identity.inode;
  place.offset = offset;
  size_t span = offset < kFingerprintSize ? static_cast<size_t>(offset) : kFingerprintSize;
  if (Status s = ReadBytes(log, offset - span, span, place.fingerprint); !s.ok()) return s.At(kReadLogEnd);
  std::string head;
  place.head_size = offset < kHeadSize ? static_cast<uint32_t>(offset) : kHeadSize;
  if (Status s = ReadBytes(log, 0, place.head_size, head); !s.ok()) return s.At(kReadLogEnd);
  place.has_head = true;
  place.head_digest = Fnv1a(head);
  return Status();
}
