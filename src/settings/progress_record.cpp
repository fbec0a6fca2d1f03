#include "settings/progress_record.h"

#include <charconv>
#include <cstdio>

#include "base/failure_places.h"
#include "base/fnv1a.h"
#include "platform/record_file.h"
#include "textutil/path_ops.h"

namespace {

constexpr std::string_view kHeader = "ZANDREL PROGRESS 3";
// The form of a board with several logs: their places, and the log and the
// directory of each kept send. A board with one log keeps the third form, so
// that its record reads the same to a program that knows no more.
constexpr std::string_view kSeveralLogsHeader = "ZANDREL PROGRESS 4";
// The form before the log's head and the due sends were kept: its place
// reads the same, without a head.
constexpr std::string_view kSecondHeader = "ZANDREL PROGRESS 2";
// The form before batches were kept in the record: what a run of that form
// stored once it had finished reads the same.
constexpr std::string_view kFirstHeader = "ZANDREL PROGRESS 1";
// A record holds one batch of raises; anything larger is not one.
constexpr size_t kMaxRecordBytes = 16 * 1024 * 1024;

// Enough to tell a whole record from a damaged one.
uint64_t Checksum(std::string_view bytes) { return Fnv1a(bytes); }

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return hex.empty() ? "-" : hex;
}

bool FromHex(std::string_view hex, std::string& bytes) {
  bytes.clear();
  if (hex == "-") return true;
  if (hex.size() % 2) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (error != std::errc() || end != hex.data() + i + 2) return false;
    bytes += static_cast<char>(value);
  }
  return true;
}

std::string Number(uint64_t value) { return std::to_string(value); }

// The words of one line, read left to right.
class Words {
 public:
  explicit Words(std::string_view line) : rest_(line) {}

  bool Next(std::string_view& word) {
    if (rest_.empty()) return false;
    size_t blank = rest_.find(' ');
    word = rest_.substr(0, blank);
    rest_ = blank == std::string_view::npos ? std::string_view() : rest_.substr(blank + 1);
    return !word.empty();
  }
  template <typename Integer>
  bool Next(Integer& value) {
    std::string_view word;
    if (!Next(word)) return false;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
  }
  bool NextHex(std::string& bytes) {
    std::string_view word;
    return Next(word) && FromHex(word, bytes);
  }
  bool Done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// The lines of the earlier forms, which kept the place on three lines.
bool DecodeEarlierLine(std::string_view key, Words& words, ProgressRecord& record) {
  LogPlace& log = record.log;
  if (key == "log") return words.Next(log.device) && words.Next(log.inode) && words.Done();
  if (key == "offset") return words.Next(log.offset) && words.Done();
  if (key == "fingerprint") {
    return words.NextHex(log.fingerprint) && log.fingerprint.size() <= kFingerprintSize && words.Done();
  }
  return false;
}

// A place's words after its key (or its log's name): device, inode, offset,
// fingerprint and head.
bool DecodePlace(Words& words, LogPlace& log) {
  log.known = true;
  std::string_view head;
  if (!words.Next(log.device) || !words.Next(log.inode) || !words.Next(log.offset) || !words.NextHex(log.fingerprint) ||
      log.fingerprint.size() > kFingerprintSize || !words.Next(head) || !words.Done()) {
    return false;
  }
  if (head == "-") return true;
  size_t colon = head.find(':');
  if (colon == std::string_view::npos || colon + 17 != head.size()) return false;
  auto [size_end, size_error] = std::from_chars(head.data(), head.data() + colon, log.head_size);
  auto [digest_end, digest_error] =
      std::from_chars(head.data() + colon + 1, head.data() + head.size(), log.head_digest, 16);
  log.has_head = true;
  return size_error == std::errc() && size_end == head.data() + colon && digest_error == std::errc() &&
         digest_end == head.data() + head.size() && log.head_size <= kHeadSize;
}

bool DecodeTail(Words& words, LogPlace& log) {
  if (log.has_tail) return false;
  log.has_tail = true;
  std::string bytes;
  if (!words.Next(log.tail_start) || !words.NextHex(bytes) || !words.Done()) return false;
  log.tail_name.Assign(bytes);
  return bytes.size() <= ShortText::kMax;
}

bool DecodeLine(std::string_view line, bool earlier, bool several, ProgressRecord& record) {
  Words words(line);
  std::string_view key;
  if (!words.Next(key)) return false;
  std::string bytes;
  LogPlace& log = record.log;
  if (earlier && (key == "log" || key == "offset" || key == "fingerprint")) {
    return DecodeEarlierLine(key, words, record);
  }
  if (key == "log") {
    if (log.known) return false;
    return DecodePlace(words, log);
  }
  if (key == "tail") return DecodeTail(words, log);
  if (several && key == "xlog") {
    NamedPlace named;
    if (!words.NextHex(named.log) || named.log.empty()) return false;
    for (const NamedPlace& other : record.extra) {
      if (other.log == named.log) return false;
    }
    record.extra.push_back(std::move(named));
    return DecodePlace(words, record.extra.back().place);
  }
  // A log's tail follows its place.
  if (several && key == "xtail") {
    std::string name;
    if (record.extra.empty() || !words.NextHex(name) || name != record.extra.back().log) return false;
    return DecodeTail(words, record.extra.back().place);
  }
  if (key == "due") {
    DueSend due;
    if (!words.NextHex(bytes) || !words.Next(due.log_offset) || !words.Next(due.kept_on)) return false;
    if (several && (!words.NextHex(due.log) || !words.NextHex(due.directory))) return false;
    if (!words.Done()) return false;
    if (bytes.empty() || bytes.size() > ShortText::kMax || record.due.size() >= kMaxDueSends) return false;
    due.name.Assign(bytes);
    record.due.push_back(due);
    return true;
  }
  if (key == "write") {
    ListWrite write;
    std::string name;
    int copied = 0;
    if (!words.NextHex(bytes) || !words.Next(write.device) || !words.Next(write.inode) || !words.Next(write.offset) ||
        !words.Next(copied) || !words.NextHex(name) || !words.Next(write.raises) || !words.Next(write.counter) ||
        !words.NextHex(write.old_bytes) || !words.NextHex(write.new_bytes) || !words.Done()) {
      return false;
    }
    if (bytes.empty() || name.size() > ShortText::kMax || (copied != 0 && copied != 1) ||
        write.old_bytes.size() > ShortText::kMax || write.new_bytes.empty()) {
      return false;
    }
    write.path = bytes;
    write.name.Assign(name);
    write.copied = copied == 1;
    record.writes.push_back(std::move(write));
    return true;
  }
  return false;
}

}  // namespace

std::string ProgressPath(std::string_view program_path) { return PathIn(ProgramDirectory(program_path), "zdlast.pos"); }

namespace {

// A place's words: device, inode, offset, fingerprint and head.
std::string PlaceWords(const LogPlace& log) {
  std::string text =
      Number(log.device) + " " + Number(log.inode) + " " + Number(log.offset) + " " + Hex(log.fingerprint) + " ";
  if (log.has_head) {
    char digest[24];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(log.head_digest));
    return text + Number(log.head_size) + ":" + digest;
  }
  return text + "-";
}

}  // namespace

std::string EncodeProgress(const ProgressRecord& record) {
  bool several = !record.extra.empty();
  for (const DueSend& due : record.due) several = several || !due.log.empty() || !due.directory.empty();
  std::string text(several ? kSeveralLogsHeader : kHeader);
  const LogPlace& log = record.log;
  if (log.known) {
    text += "\nlog " + PlaceWords(log);
    if (log.has_tail) text += "\ntail " + Number(log.tail_start) + " " + Hex(log.tail_name.View());
  }
  for (const NamedPlace& named : record.extra) {
    if (!named.place.known) continue;
    text += "\nxlog " + Hex(named.log) + " " + PlaceWords(named.place);
    if (named.place.has_tail) {
      text +=
          "\nxtail " + Hex(named.log) + " " + Number(named.place.tail_start) + " " + Hex(named.place.tail_name.View());
    }
  }
  for (const ListWrite& write : record.writes) {
    text += "\nwrite " + Hex(write.path) + " " + Number(write.device) + " " + Number(write.inode) + " " +
            Number(write.offset) + (write.copied ? " 1 " : " 0 ") + Hex(write.name.View()) + " " +
            Number(write.raises) + " " + std::to_string(write.counter) + " " + Hex(write.old_bytes) + " " +
            Hex(write.new_bytes);
  }
  for (const DueSend& due : record.due) {
    text += "\ndue " + Hex(due.name.View()) + " " + Number(due.log_offset) + " " + Number(due.kept_on);
    if (several) text += " " + Hex(due.log) + " " + Hex(due.directory);
  }
  text += "\n";
  char check[32];
  std::snprintf(check, sizeof check, "check %016llx\n", static_cast<unsigned long long>(Checksum(text)));
  return text + check;
}

namespace {

bool DecodeWhole(std::string_view text, ProgressRecord& record) {
  size_t check_at = text.rfind("check ");
  if (check_at == std::string_view::npos || (check_at > 0 && text[check_at - 1] != '\n')) return false;
  char want[32];
  std::snprintf(want, sizeof want, "check %016llx\n",
                static_cast<unsigned long long>(Checksum(text.substr(0, check_at))));
  if (text.substr(check_at) != want) return false;
  std::string_view body = text.substr(0, check_at);
  size_t line_end = body.find('\n');
  if (line_end == std::string_view::npos) return false;
  std::string_view header = body.substr(0, line_end);
  if (header != kHeader && header != kSeveralLogsHeader && header != kSecondHeader && header != kFirstHeader) {
    return false;
  }
  bool several = header == kSeveralLogsHeader;
  bool earlier = header != kHeader && !several;
  body.remove_prefix(line_end + 1);
  while (!body.empty()) {
    line_end = body.find('\n');
    if (line_end == std::string_view::npos) return false;
    std::string_view line = body.substr(0, line_end);
    // The earlier form kept no batch. Its own lines for raises still pending
    // (left by a run of it that stopped part way) are no lines of this form,
    // and make the record one this program cannot go on from.
    if (header == kFirstHeader && line.substr(0, 6) == "write ") return false;
    if (earlier && line.substr(0, 4) == "due ") return false;
    if (!DecodeLine(line, earlier, several, record)) return false;
    body.remove_prefix(line_end + 1);
  }
  LogPlace& log = record.log;
  if (earlier) {
    // The earlier forms named no log, as device and inode 0, where no place
    // was kept.
    bool has_tail = log.has_tail;
    log.known = log.device != 0 || log.inode != 0;
    if (!log.known) {
      if (has_tail) return false;
      log = LogPlace();
    }
  }
  return log.known || !log.has_tail;
}

}  // namespace

bool DecodeProgress(std::string_view text, ProgressRecord& record) {
  record = ProgressRecord();
  if (DecodeWhole(text, record)) return true;
  record = ProgressRecord();
  return false;
}

Status LoadProgress(FileSystem& files, std::string_view program_path, ProgressRecord& record, bool& found,
                    bool& valid) {
  record = ProgressRecord();
  std::string path = ProgressPath(program_path);
  found = FileExists(files, path);
  valid = false;
  if (!found) return Status();
  // A file too large to be a record is no record of ours.
  FileIdentity identity;
  if (Status s = files.IdentifyFile(path, &identity); !s.ok()) return s.At(kReadRecord);
  if (identity.size > kMaxRecordBytes) return Status();
  std::string text;
  if (Status s = ReadContents(files, path, kMaxRecordBytes, text); !s.ok()) return s.At(kReadRecord);
  valid = DecodeProgress(text, record);
  return Status();
}

Status StoreProgress(FileSystem& files, std::string_view program_path, const ProgressRecord& record, bool durable) {
  std::string path = ProgressPath(program_path);
  if (Status s = ReplaceContents(files, path, ScratchNameFor(files, path), EncodeProgress(record), durable); !s.ok()) {
    return s.At(kStoreRecord);
  }
  return Status();
}
