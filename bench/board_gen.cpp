// Writes a large board for the benchmark: settings file, area list, 50 file
// areas (or as many as asked) of about 500 list lines each, and an activity log
// of a chosen number of lines. Everything follows from the seed, the line count
// and the area count, so the same arguments give the same bytes on every
// machine: the generator carries its own random numbers and date arithmetic
// rather than the standard library's distributions, whose results differ
// between implementations.
//
//   bench_boardgen --dir DIR [--lines N] [--seed S] [--areas A] [--slice-sent K]
//       the board in DIR (an absolute path without blanks), with A areas,
//       ACTIVITY.LOG of N lines and SLICE.LOG, the shortest head of it that
//       holds K sent-file lines; board.info is written last.
//   bench_boardgen --dir DIR --lines N [--seed S] [--areas A] --log-only FILE
//       only a log of N lines into FILE, naming the same board's files.
//   bench_boardgen --dir DIR --hot-sends N [--seed S]
//       a board of hot files only: 6 areas whose lists hold 3 files each,
//       counters at [00], and HOT.LOG, N sent-file lines naming them in a
//       random order; HOT.EXPECT gives each file's count after one run over
//       the log, and hot.info, written last, the board's counts.
//   bench_boardgen --version
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Raise whenever the bytes written for the same arguments change, so that a
// board kept from an older generator is made anew.
constexpr int kGeneratorVersion = 2;

constexpr int kDefaultAreas = 50;
// Names carry a four-digit base-36 serial (1,679,616 of them) and an area
// lists at most 520 names, so more areas would repeat names; at the top the
// board takes about 140 MB of lists with its pristine copy.
constexpr int kMostAreas = 2000;
constexpr uint64_t kDefaultLines = 5'000'000;
// The issue's counting scenario: about 20,000 sent-file lines in the default log.
constexpr uint64_t kDefaultSliceSent = 20'000;
constexpr const char* kSendMarker = "Sent";
// A marker that no generated line holds, for the run that examines every line
// and finds nothing.
constexpr const char* kNoHitMarker = "Transmitted";
constexpr const char* kExcluded[] = {"TXT", "NFO", "DIZ", "LST"};

// ---------------------------------------------------------------------------
// Random numbers: splitmix64, small and the same everywhere.

struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 <= result < n; the bias of the multiply is far below what matters here.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
  uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }
  bool OneIn(uint32_t n) { return Below(n) == 0; }
  template <size_t N>
  const char* Pick(const char* const (&words)[N]) {
    return words[Below(N)];
  }
};

// Separate streams, so the areas stay the same whatever the log's length.
Random AreaRandom(uint64_t seed) { return Random{seed * 0x2545F4914F6CDD1Dull + 0xA5A5}; }
Random LogRandom(uint64_t seed) { return Random{seed * 0x9E3779B97F4A7C15ull + 0x5A5A}; }

// ---------------------------------------------------------------------------
// Dates: days since 1 January 1900, as the stamp file counts them.

int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int64_t DayNumberOf(int y, int m, int d) { return DaysFromCivil(y, m, d) - DaysFromCivil(1900, 1, 1); }

// Every log, whatever its length, spans these seven years, so a longer log is a
// busier board and all stamps stay inside the two-digit years 19..25.
const int64_t kFirstDay = DayNumberOf(2019, 1, 1);
constexpr int64_t kSpanDays = 2557;  // to 31 December 2025
// A last-run stamp later than any line of any log made here.
const int64_t kAfterLastDay = kFirstDay + kSpanDays + 1;

// ---------------------------------------------------------------------------
// Output: whole lines gathered in a string and written in large blocks.

class Output {
 public:
  explicit Output(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) Fail("cannot create " + path_);
  }
  ~Output() { Close(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::string& Buffer() { return buffer_; }
  void EndLine() {
    buffer_ += "\r\n";
    ++lines_;
    if (buffer_.size() >= kFlushAt) Flush();
  }
  uint64_t Bytes() const { return bytes_ + buffer_.size(); }
  uint64_t Lines() const { return lines_; }
  void Close() {
    if (!file_) return;
    Flush();
    if (std::fclose(file_) != 0) Fail("cannot write " + path_);
    file_ = nullptr;
  }

  [[noreturn]] static void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_boardgen: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
  }

 private:
  static constexpr size_t kFlushAt = 1 << 20;
  void Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      Fail("cannot write " + path_);
    bytes_ += buffer_.size();
    buffer_.clear();
  }
  std::string path_;
  std::FILE* file_;
  std::string buffer_;
  uint64_t bytes_ = 0;
  uint64_t lines_ = 0;
};

void AppendNumber(std::string& out, uint64_t value) { out += std::to_string(value); }

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Output::Fail("cannot make " + path);
}

// ---------------------------------------------------------------------------
// Word lists. None holds the sent-file marker or the no-hit marker.

constexpr const char* kStems[] = {"GAME", "UTIL", "TERM", "EDIT", "PIC", "MOD", "FONT", "DEMO", "DOOR",
                                  "MAIL", "NET",  "DISK", "SND",  "ART", "ASM", "BAS",  "PAS",  "VGA",
                                  "ANSI", "CHES", "QWK",  "FAX",  "PRN", "CAD", "MATH", "STAR", "TREK",
                                  "SPC",  "HAM",  "DB",   "CAL",  "TAX", "KID", "BIB",  "GOLF", "WAR"};
constexpr const char* kListedExtensions[] = {"ZIP", "ZIP", "ZIP", "ZIP", "ZIP", "ARJ", "LZH",
                                             "ARC", "EXE", "GIF", "RAR", "ZOO", "PAK"};
constexpr const char* kWords[] = {
    "utility",    "game", "shareware", "version", "terminal",  "editor", "graphics", "viewer", "for",    "the",
    "with",       "and",  "new",       "fast",    "small",     "update", "VGA",      "EGA",    "sound",  "card",
    "support",    "disk", "manager",   "text",    "adventure", "arcade", "classic",  "source", "code",   "in",
    "Pascal",     "C",    "modem",     "scripts", "fonts",     "ANSI",   "screens",  "menu",   "system", "tools",
    "registered", "demo", "fixes",     "bugs",    "players",   "levels", "maps",     "data"};
constexpr const char* kTopics[] = {"Games",    "Utilities", "Communications", "Graphics",  "Sound",     "Programming",
                                   "Business", "Education", "Databases",      "Astronomy", "Ham radio", "Text files"};
constexpr const char* kFirstNames[] = {"John", "Mary", "Bob",   "Linda", "Mike",  "Susan", "Dave",  "Karen", "Tom",
                                       "Lisa", "Paul", "Nancy", "Jim",   "Carol", "Gary",  "Donna", "Ed",    "Ruth"};
// Made-up surnames, so that no caller of the generated board is a real person.
constexpr const char* kLastNames[] = {"Quenby", "Oken",   "Farrant", "Marwood", "Tansley", "Pellow",
                                      "Ruddle", "Semby",  "Tolley",  "Upjohn",  "Wragg",   "Yeadon",
                                      "Zeale",  "Abbing", "Cobbin",  "Dunmere", "Hollow",  "Brackle"};
// Made-up door games, and the one-liners and bulletins most boards have.
constexpr const char* kDoors[] = {"StarCartels", "Knaves", "Ironholds", "Gutterking", "Oneliners", "Bulletins"};
constexpr const char* kProtocols[] = {"Zmodem", "Zmodem", "Zmodem", "Ymodem-G", "Xmodem-1K"};

// ---------------------------------------------------------------------------
// The board's areas: names are unique over the whole board, so the area a
// sent file is counted in is the one whose list holds it.

struct Area {
  std::string dir;                 // absolute, as the area list gives it
  std::vector<std::string> names;  // file names listed, upper case
};

struct Board {
  std::string dir;
  std::vector<Area> areas;
  std::unordered_set<std::string> listed;
};

std::string Base36(uint32_t value, int width) {
  std::string text(width, '0');
  for (int i = width - 1; i >= 0; --i, value /= 36) text[i] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[value % 36];
  return text;
}

// A 30-60 character description, or a long one that takes the line past 255.
void AppendDescription(std::string& out, Random& rng, bool long_line) {
  const size_t want = long_line ? rng.Between(260, 400) : rng.Between(30, 60);
  std::string text = rng.Pick(kWords);
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  while (text.size() < want) {
    text += ' ';
    text += rng.Pick(kWords);
  }
  text.resize(want);
  if (text.back() == ' ') text.back() = '.';
  out += text;
}

// Counters in the states a real list holds: two digits, none yet, grown wider,
// narrower than the template, padded with blanks, or glued to the description.
void AppendCounter(std::string& out, Random& rng) {
  const uint32_t kind = rng.Below(100);
  if (kind < 45) {
    out += '[';
    AppendTwoDigits(out, static_cast<int>(rng.Below(100)));
    out += "] ";
  } else if (kind < 65) {
    // no counter yet
  } else if (kind < 78) {
    out += '[';
    AppendNumber(out, rng.Between(100, 4999));
    out += "] ";
  } else if (kind < 88) {
    out += '[';
    AppendNumber(out, rng.Below(10));
    out += "] ";
  } else if (kind < 95) {
    out += "  [";
    AppendTwoDigits(out, static_cast<int>(rng.Below(100)));
    out += "]    ";
  } else {
    out += '[';
    AppendTwoDigits(out, static_cast<int>(rng.Below(100)));
    out += ']';
  }
}

// At least two digits, so that boards of up to 99 areas keep the names they
// had when every board had 50.
void AppendAreaNumber(std::string& out, int number) {
  if (number < 10) out += '0';
  AppendNumber(out, static_cast<uint64_t>(number));
}

const char* AreaTopic(int number) { return kTopics[(number - 1) % std::size(kTopics)]; }

std::string ListedName(Random& rng, uint32_t serial) {
  std::string stem = rng.Pick(kStems);
  return stem + Base36(serial, 4) + "." + rng.Pick(kListedExtensions);
}

// One area's files.bbs, as text; adds the names it lists to the area and the
// board.
std::string FileListText(Area& area, int number, Random& rng, uint32_t& serial,
                         std::unordered_set<std::string>& listed) {
  std::string text = "-- Area ";
  AppendAreaNumber(text, number);
  text += ": ";
  text += AreaTopic(number);
  text += " --\r\n";
  const uint32_t entries = rng.Between(440, 520);
  for (uint32_t i = 0; i < entries; ++i) {
    const std::string name = ListedName(rng, serial++);
    area.names.push_back(name);
    listed.insert(name);
    std::string shown = name;
    if (rng.OneIn(30))  // some sysops keep names in lower case
      for (char& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    shown.resize(13, ' ');
    text += shown;
    AppendCounter(text, rng);
    AppendDescription(text, rng, rng.OneIn(150));
    text += "\r\n";
    if (rng.OneIn(20)) {  // a continuation line, whose first word is no name
      text.append(31, ' ');
      text += "| ";
      AppendDescription(text, rng, false);
      text += "\r\n";
    }
  }
  return text;
}

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
    Output::Fail("cannot write " + path);
}

std::string AreaLeaf(int number) {
  std::string leaf = "AREA";
  AppendAreaNumber(leaf, number);
  return leaf;
}

// Builds the areas in memory and, when `write` holds, writes their lists into
// both areas/ (the copy the runs change) and pristine/ (kept to restore it).
Board MakeBoard(const std::string& dir, uint64_t seed, int area_count, bool write) {
  Board board;
  board.dir = dir;
  Random rng = AreaRandom(seed);
  uint32_t serial = 0;
  if (write) {
    MakeDirectory(dir + "/areas");
    MakeDirectory(dir + "/pristine");
  }
  for (int a = 1; a <= area_count; ++a) {
    Area area;
    area.dir = dir + "/areas/" + AreaLeaf(a);
    const std::string text = FileListText(area, a, rng, serial, board.listed);
    if (write) {
      MakeDirectory(area.dir);
      MakeDirectory(dir + "/pristine/" + AreaLeaf(a));
      WriteText(area.dir + "/files.bbs", text);
      WriteText(dir + "/pristine/" + AreaLeaf(a) + "/files.bbs", text);
    }
    board.areas.push_back(std::move(area));
  }
  return board;
}

void WriteAreaList(const Board& board) {
  Output out(board.dir + "/AREAS.LST");
  const int area_count = static_cast<int>(board.areas.size());
  for (int a = 0; a < area_count; ++a) {
    // Two areas on a CD-ROM that is not in the drive: lines that lead to no list.
    // At the same places whatever the number of areas, as the first 50 areas
    // and their lists are the same on every board of a seed. Their directories
    // are there, empty, as a drive's mount point without its disc: a missing
    // one would be an area away, and every send looked up past it kept for it.
    if (a == 20 || a == 40) {
      std::string disc = board.dir + "/cdrom/DISC" + std::to_string(a / 20);
      MakeDirectory(board.dir + "/cdrom");
      MakeDirectory(disc);
      out.Buffer() += disc + " CD-ROM collection, offline";
      out.EndLine();
    }
    out.Buffer() += board.areas[a].dir + " " + AreaTopic(a + 1);
    out.EndLine();
  }
}

void WriteSettings(const std::string& dir, const std::string& comment, const std::string& log_leaf) {
  Output out(dir + "/ZANDREL.CFG");
  auto line = [&](const std::string& text) {
    out.Buffer() += text;
    out.EndLine();
  };
  line("; " + comment);
  line("LOGFILE " + dir + "/" + log_leaf);
  line("FLSEARCH " + dir + "/AREAS.LST");
  line("COUNTER [00]");
  line(std::string("SENDID ") + kSendMarker);
  for (const char* ext : kExcluded) line(std::string("NOCOUNT ") + ext);
}

// ---------------------------------------------------------------------------
// The log.

// "mm/dd/yy" for a day number.
void AppendDateText(std::string& out, int64_t day) {
  int y, m, d;
  CivilFromDays(day + DaysFromCivil(1900, 1, 1), y, m, d);
  AppendTwoDigits(out, m);
  out += '/';
  AppendTwoDigits(out, d);
  out += '/';
  AppendTwoDigits(out, y % 100);
}

// " hh:mm " for a minute counted from any midnight.
void AppendTimeText(std::string& out, uint64_t minute) {
  out += ' ';
  AppendTwoDigits(out, static_cast<int>(minute % 1440 / 60));
  out += ':';
  AppendTwoDigits(out, static_cast<int>(minute % 60));
  out += ' ';
}

struct LogCounts {
  uint64_t lines = 0, bytes = 0, sent = 0, listed = 0, unlisted = 0, excluded = 0;
};

class LogWriter {
 public:
  LogWriter(const Board& board, uint64_t seed, uint64_t lines) : board_(board), rng_(LogRandom(seed)), lines_(lines) {}

  // Writes the next line into `line`; returns the area directory of the list
  // the line should raise a counter in, or nullptr.
  const std::string* Next(std::string& line, LogCounts& counts) {
    const uint64_t minute = written_ * (kSpanDays * 1440) / lines_;
    const int64_t day = kFirstDay + static_cast<int64_t>(minute / 1440);
    ++written_;
    if (written_ > 1 && day != day_) {
      // A new day opens with a separator that has no stamp shape.
      day_ = day;
      line += "----------  ";
      AppendDate(line, day);
      line += "  ----------";
      return nullptr;
    }
    day_ = day;
    AppendStamp(line, day, minute);
    if (written_ == 1) {
      line += "Log opened";
      return nullptr;
    }
    return AppendEvent(line, counts);
  }
  bool Done() const { return written_ >= lines_; }

 private:
  // The date's text is worked out once a day.
  void AppendDate(std::string& line, int64_t day) {
    if (day != date_day_) {
      date_text_.clear();
      AppendDateText(date_text_, day);
      date_day_ = day;
    }
    line += date_text_;
  }

  void AppendStamp(std::string& line, int64_t day, uint64_t minute) {
    AppendDate(line, day);
    AppendTimeText(line, minute);
  }

  const std::string* AppendEvent(std::string& line, LogCounts& counts) {
    if (rng_.OneIn(50)) return AppendSent(line, counts);
    if (rng_.OneIn(20000)) {
      line += "Searched files for ";
      AppendDescription(line, rng_, true);
      return nullptr;
    }
    AppendNoise(line);
    return nullptr;
  }

  const std::string* AppendSent(std::string& line, LogCounts& counts) {
    ++counts.sent;
    const std::string* target = nullptr;
    std::string name;
    const uint32_t kind = rng_.Below(100);
    if (kind < 70) {
      const Area& area = board_.areas[rng_.Below(static_cast<uint32_t>(board_.areas.size()))];
      name = area.names[rng_.Below(static_cast<uint32_t>(area.names.size()))];
      target = &area.dir;
      ++counts.listed;
    } else if (kind < 90) {
      do name = ListedName(rng_, rng_.Between(50000, 1600000));
      while (board_.listed.count(name));
      ++counts.unlisted;
    } else {
      name = std::string(rng_.Pick(kStems)) + Base36(rng_.Below(1296), 2) + "." + rng_.Pick(kExcluded);
      ++counts.excluded;
    }
    line += kSendMarker;
    line += ' ';
    line += name;
    switch (rng_.Below(4)) {
      case 0:
        line += ", ";
        AppendNumber(line, rng_.Between(2000, 900000));
        line += " bytes";
        break;
      case 1:
        line += " to ";
        line += rng_.Pick(kFirstNames);
        line += ' ';
        line += rng_.Pick(kLastNames);
        break;
      default:
        line += " (";
        line += rng_.Pick(kProtocols);
        line += ", ";
        AppendNumber(line, rng_.Between(200, 3400));
        line += " cps)";
    }
    return target;
  }

  void AppendNoise(std::string& line) {
    switch (rng_.Below(14)) {
      case 0:
        line += rng_.Pick(kFirstNames);
        line += ' ';
        line += rng_.Pick(kLastNames);
        line += " logged on at ";
        AppendNumber(line, 2400u << rng_.Below(5));
        break;
      case 1:
        line += "Read ";
        AppendNumber(line, rng_.Below(200));
        line += " msgs in conference ";
        AppendNumber(line, rng_.Below(40));
        break;
      case 2:
        line += "Entered file area ";
        AppendNumber(line, rng_.Between(1, static_cast<uint32_t>(board_.areas.size())));
        break;
      case 3:
        line += "Listed ";
        AppendNumber(line, rng_.Below(90));
        line += " new files";
        break;
      case 4:
        line += "Searched files for ";
        line += rng_.Pick(kWords);
        break;
      case 5:
        line += "Posted msg #";
        AppendNumber(line, rng_.Below(60000));
        break;
      case 6:
        line += "Upload ";
        line += ListedName(rng_, rng_.Below(1600000));
        line += " received";
        break;
      case 7:
        line += "Paged sysop, no answer";
        break;
      case 8:
        line += "Logged off after ";
        AppendNumber(line, rng_.Between(1, 90));
        line += " min";
        break;
      case 9:
        line += "Opened door ";
        line += rng_.Pick(kDoors);
        break;
      case 10:
        line += "Carrier lost";
        break;
      case 11:
        line += "Time left: ";
        AppendNumber(line, rng_.Between(1, 90));
        line += " min";
        break;
      case 12:
        line += "Polled 1:";
        AppendNumber(line, rng_.Between(100, 399));
        line += '/';
        AppendNumber(line, rng_.Below(999));
        break;
      default:
        line += "Waiting for a call";
    }
  }

  const Board& board_;
  Random rng_;
  uint64_t lines_;
  uint64_t written_ = 0;
  int64_t day_ = -1;
  int64_t date_day_ = -1;
  std::string date_text_;
};

// Writes `lines` log lines to `path`. When `slice` is given, the same lines
// go to it too, up to and including the one with the `slice_sent`-th sent
// file, and the area of every counter those lines should raise is listed in
// `rewrites`, in order.
LogCounts WriteLog(const Board& board, uint64_t seed, uint64_t lines, const std::string& path, Output* slice,
                   uint64_t slice_sent, Output* rewrites, LogCounts* slice_counts) {
  LogWriter writer(board, seed, lines);
  Output log(path);
  LogCounts counts;
  std::string line;
  bool in_slice = slice != nullptr;
  while (!writer.Done()) {
    line.clear();
    const std::string* target = writer.Next(line, counts);
    log.Buffer() += line;
    log.EndLine();
    if (!in_slice) continue;
    slice->Buffer() += line;
    slice->EndLine();
    if (target) {
      rewrites->Buffer() += *target;
      rewrites->EndLine();
    }
    *slice_counts = counts;
    in_slice = counts.sent < slice_sent;
  }
  counts.lines = log.Lines();
  log.Close();
  counts.bytes = log.Bytes();
  if (slice) {
    slice_counts->lines = slice->Lines();
    slice->Close();
    slice_counts->bytes = slice->Bytes();
    rewrites->Close();
  }
  return counts;
}

void WriteStamp(const std::string& path, int64_t day, int32_t seconds) {
  const uint8_t record[6] = {static_cast<uint8_t>(day),           static_cast<uint8_t>(day >> 8),
                             static_cast<uint8_t>(seconds),       static_cast<uint8_t>(seconds >> 8),
                             static_cast<uint8_t>(seconds >> 16), static_cast<uint8_t>(seconds >> 24)};
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(record, 1, 6, file) != 6 || std::fclose(file) != 0) Output::Fail("cannot write " + path);
}

// ---------------------------------------------------------------------------
// The hot board: a few files sent over and over, as a new release is in its
// first days, or as a run that catches up on a long log meets a board's
// favourites. Every send names a listed file, so every one raises a counter,
// and the lists are short: what is timed is the raising, not the lookups.

constexpr int kHotAreas = 6;
constexpr int kHotFilesPerArea = 3;

// A stream of its own, so the hot board changes nothing of the large one.
Random HotRandom(uint64_t seed) { return Random{seed * 0xD6E8FEB86659FD93ull + 0xC3C3}; }

struct HotFile {
  int area = 0;  // from 1
  std::string name;
  uint64_t sends = 0;
};

// Writes the areas (and their pristine copy) of the hot board; every counter
// starts at the template's "[00]".
std::vector<HotFile> WriteHotAreas(Board& board, Random& rng) {
  std::vector<HotFile> files;
  MakeDirectory(board.dir + "/areas");
  MakeDirectory(board.dir + "/pristine");
  uint32_t serial = 0;
  for (int a = 1; a <= kHotAreas; ++a) {
    Area area;
    area.dir = board.dir + "/areas/" + AreaLeaf(a);
    std::string text = "-- Area ";
    AppendAreaNumber(text, a);
    text += ": ";
    text += AreaTopic(a);
    text += " --\r\n";
    for (int f = 0; f < kHotFilesPerArea; ++f) {
      HotFile file;
      file.area = a;
      file.name = ListedName(rng, serial++);
      area.names.push_back(file.name);
      std::string shown = file.name;
      shown.resize(13, ' ');
      text += shown;
      text += "[00] ";
      AppendDescription(text, rng, false);
      text += "\r\n";
      files.push_back(std::move(file));
    }
    MakeDirectory(area.dir);
    MakeDirectory(board.dir + "/pristine/" + AreaLeaf(a));
    WriteText(area.dir + "/files.bbs", text);
    WriteText(board.dir + "/pristine/" + AreaLeaf(a) + "/files.bbs", text);
    board.areas.push_back(std::move(area));
  }
  return files;
}

// The whole hot board: areas, area list, settings, HOT.LOG of `sends`
// sent-file lines after an opening line, HOT.EXPECT and hot.info, last.
void WriteHotBoard(const std::string& dir, uint64_t seed, uint64_t sends) {
  Random rng = HotRandom(seed);
  Board board;
  board.dir = dir;
  std::vector<HotFile> files = WriteHotAreas(board, rng);
  WriteAreaList(board);
  WriteSettings(dir, "Hot-file board, seed " + std::to_string(seed) + ", " + std::to_string(sends) + " sends",
                "HOT.LOG");

  // Stamps rise over the same seven years as the large board's log.
  Output log(dir + "/HOT.LOG");
  const uint64_t lines = sends + 1;
  for (uint64_t i = 0; i < lines; ++i) {
    const uint64_t minute = i * (kSpanDays * 1440) / lines;
    std::string& line = log.Buffer();
    AppendDateText(line, kFirstDay + static_cast<int64_t>(minute / 1440));
    AppendTimeText(line, minute);
    if (i == 0) {
      line += "Log opened";
    } else {
      HotFile& file = files[rng.Below(static_cast<uint32_t>(files.size()))];
      ++file.sends;
      line += kSendMarker;
      line += ' ';
      line += file.name;
      line += " (";
      line += rng.Pick(kProtocols);
      line += ", ";
      AppendNumber(line, rng.Between(200, 3400));
      line += " cps)";
    }
    log.EndLine();
  }
  log.Close();

  // Read by the shell, so LF lines: the area, the file and its count once
  // one run has counted the whole log.
  std::string expect;
  for (const HotFile& file : files)
    expect += AreaLeaf(file.area) + " " + file.name + " " + std::to_string(file.sends) + "\n";
  WriteText(dir + "/HOT.EXPECT", expect);

  std::string info;
  info += "version=" + std::to_string(kGeneratorVersion) + "\n";
  info += "seed=" + std::to_string(seed) + "\n";
  info += "sends=" + std::to_string(sends) + "\n";
  info += "areas=" + std::to_string(kHotAreas) + "\n";
  info += "files=" + std::to_string(files.size()) + "\n";
  info += "log_bytes=" + std::to_string(log.Bytes()) + "\n";
  WriteText(dir + "/hot.info", info);
}

// ---------------------------------------------------------------------------

struct Options {
  std::string dir;
  uint64_t lines = kDefaultLines;
  uint64_t seed = 1;
  uint64_t areas = kDefaultAreas;
  uint64_t slice_sent = 0;  // 0: scaled from the issue's 20,000 per 5 million lines
  uint64_t hot_sends = 0;   // a hot board of this many sends instead of the large board
  std::string log_only;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: bench_boardgen --dir DIR [--lines N] [--seed S] [--areas A] [--slice-sent K]\n"
               "       bench_boardgen --dir DIR [--lines N] [--seed S] [--areas A] --log-only FILE\n"
               "       bench_boardgen --dir DIR --hot-sends N [--seed S]\n"
               "       bench_boardgen --version\n");
  std::exit(2);
}

uint64_t ParseCount(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno || !end || *end || end == text) Usage();
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      std::printf("%d\n", kGeneratorVersion);
      std::exit(0);
    }
    if (i + 1 >= argc) Usage();
    const char* value = argv[++i];
    if (arg == "--dir")
      options.dir = value;
    else if (arg == "--lines")
      options.lines = ParseCount(value);
    else if (arg == "--seed")
      options.seed = ParseCount(value);
    else if (arg == "--areas")
      options.areas = ParseCount(value);
    else if (arg == "--slice-sent")
      options.slice_sent = ParseCount(value);
    else if (arg == "--log-only")
      options.log_only = value;
    else if (arg == "--hot-sends")
      options.hot_sends = ParseCount(value);
    else
      Usage();
  }
  if (options.dir.empty() || options.lines < 2 || (options.hot_sends && !options.log_only.empty())) Usage();
  if (options.areas < 1 || options.areas > kMostAreas) {
    std::fprintf(stderr, "bench_boardgen: --areas takes 1 to %d\n", kMostAreas);
    std::exit(2);
  }
  // The settings file and the area list hold these paths as single words of at
  // most 255 characters, with room for the file names behind them.
  if (options.dir[0] != '/' || options.dir.find(' ') != std::string::npos || options.dir.size() > 180) {
    std::fprintf(stderr, "bench_boardgen: --dir must be an absolute path without blanks, at most 180 characters\n");
    std::exit(2);
  }
  while (options.dir.size() > 1 && options.dir.back() == '/') options.dir.pop_back();
  if (options.slice_sent == 0)
    options.slice_sent = std::max<uint64_t>(1, (options.lines * kDefaultSliceSent + kDefaultLines / 2) / kDefaultLines);
  return options;
}

void WriteInfo(const Options& options, const LogCounts& log, const LogCounts& slice) {
  Output out(options.dir + "/board.info");
  auto put = [&](const char* key, const std::string& value) {
    out.Buffer() += std::string(key) + "=" + value;
    out.Buffer() += '\n';  // read by the shell, not by the program
  };
  put("version", std::to_string(kGeneratorVersion));
  put("seed", std::to_string(options.seed));
  put("areas", std::to_string(options.areas));
  put("lines", std::to_string(log.lines));
  put("log_bytes", std::to_string(log.bytes));
  put("sent", std::to_string(log.sent));
  put("sent_listed", std::to_string(log.listed));
  put("sent_unlisted", std::to_string(log.unlisted));
  put("sent_excluded", std::to_string(log.excluded));
  put("slice_asked", std::to_string(options.slice_sent));
  put("slice_lines", std::to_string(slice.lines));
  put("slice_bytes", std::to_string(slice.bytes));
  put("slice_sent", std::to_string(slice.sent));
  put("slice_rewrites", std::to_string(slice.listed));
  put("send_marker", kSendMarker);
  put("nohit_marker", kNoHitMarker);
  out.Close();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (!options.log_only.empty()) {
    const Board board = MakeBoard(options.dir, options.seed, static_cast<int>(options.areas), false);
    const LogCounts counts =
        WriteLog(board, options.seed, options.lines, options.log_only, nullptr, 0, nullptr, nullptr);
    std::printf("lines=%llu\nlog_bytes=%llu\n", static_cast<unsigned long long>(counts.lines),
                static_cast<unsigned long long>(counts.bytes));
    return 0;
  }
  MakeDirectory(options.dir);
  if (options.hot_sends) {
    std::remove((options.dir + "/hot.info").c_str());
    WriteHotBoard(options.dir, options.seed, options.hot_sends);
    return 0;
  }
  std::remove((options.dir + "/board.info").c_str());
  const Board board = MakeBoard(options.dir, options.seed, static_cast<int>(options.areas), true);
  WriteAreaList(board);
  WriteSettings(
      options.dir,
      "Benchmark board, seed " + std::to_string(options.seed) + ", " + std::to_string(options.lines) + " log lines",
      "ACTIVITY.LOG");
  WriteStamp(options.dir + "/zdlast.after", kAfterLastDay, 0);
  Output slice(options.dir + "/SLICE.LOG");
  Output rewrites(options.dir + "/REWRITES.LST");
  LogCounts slice_counts;
  const LogCounts counts = WriteLog(board, options.seed, options.lines, options.dir + "/ACTIVITY.LOG", &slice,
                                    options.slice_sent, &rewrites, &slice_counts);
  WriteInfo(options, counts, slice_counts);
  return 0;
}
