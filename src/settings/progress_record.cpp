#include "settings/progress_record.h"

#include <charconv>
#include <cstdio>

#include "base/fnv1a.h"
#include "platform/record_file.h"
#include "textutil/path_ops.h"

namespace {

constexpr std::string_view kHeader = "ZANDREL PROGRESS 2";
// The form before batches were kept in the record: what a run of that form
// stored once it had finished reads the same.
constexpr std::string_view kFirstHeader = "ZANDREL PROGRESS 1";
// A record holds one batch of raises; anything larger is not one.
constexpr size_t kMaxRecordBytes = 16 * 1024 * 1024;

enum : uint16_t {
  kReadRecord = 1,
  kStoreRecord,
};

Status Failed(const Status& s, uint16_t step) { return s.At(FailPlace(kPlaceProgress, step)); }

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

bool DecodeLine(std::string_view line, ProgressRecord& record) {
  Words words(line);
  std::string_view key;
  if (!words.Next(key)) return false;
  std::string bytes;
  if (key == "log") return words.Next(record.log_device) && words.Next(record.log_inode) && words.Done();
  if (key == "offset") return words.Next(record.offset) && words.Done();
  if (key == "fingerprint") {
    return words.NextHex(record.fingerprint) && record.fingerprint.size() <= kFingerprintSize && words.Done();
  }
  if (key == "tail") {
    record.has_tail = true;
    if (!words.Next(record.tail_start) || !words.NextHex(bytes) || !words.Done()) return false;
    record.tail_name.Assign(bytes);
    return bytes.size() <= ShortText::kMax;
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

std::string EncodeProgress(const ProgressRecord& record) {
  std::string text(kHeader);
  text += "\nlog " + Number(record.log_device) + " " + Number(record.log_inode);
  text += "\noffset " + Number(record.offset);
  text += "\nfingerprint " + Hex(record.fingerprint);
  if (record.has_tail) text += "\ntail " + Number(record.tail_start) + " " + Hex(record.tail_name.View());
  for (const ListWrite& write : record.writes) {
    text += "\nwrite " + Hex(write.path) + " " + Number(write.device) + " " + Number(write.inode) + " " +
            Number(write.offset) + (write.copied ? " 1 " : " 0 ") + Hex(write.name.View()) + " " +
            Number(write.raises) + " " + std::to_string(write.counter) + " " + Hex(write.old_bytes) + " " +
            Hex(write.new_bytes);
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
  if (header != kHeader && header != kFirstHeader) return false;
  body.remove_prefix(line_end + 1);
  while (!body.empty()) {
    line_end = body.find('\n');
    if (line_end == std::string_view::npos) return false;
    std::string_view line = body.substr(0, line_end);
    // The earlier form kept no batch. Its own lines for raises still pending
    // (left by a run of it that stopped part way) are no lines of this form,
    // and make the record one this program cannot go on from.
    if (header == kFirstHeader && line.substr(0, 6) == "write ") return false;
    if (!DecodeLine(line, record)) return false;
    body.remove_prefix(line_end + 1);
  }
  return true;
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
  if (Status s = files.IdentifyFile(path, &identity); !s.ok()) return Failed(s, kReadRecord);
  if (identity.size > kMaxRecordBytes) return Status();
  std::string text;
  if (Status s = ReadContents(files, path, kMaxRecordBytes, text); !s.ok()) return Failed(s, kReadRecord);
  valid = DecodeProgress(text, record);
  return Status();
}

Status StoreProgress(FileSystem& files, std::string_view program_path, const ProgressRecord& record, bool durable) {
  std::string path = ProgressPath(program_path);
  if (Status s = ReplaceContents(files, path, ScratchNameFor(files, path), EncodeProgress(record), durable); !s.ok()) {
    return Failed(s, kStoreRecord);
  }
  return Status();
}
