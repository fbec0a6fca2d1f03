/*
 * Builds a board from a seed and keeps a model of what counting its logs must do to the file
 * lists. While log lines are written, each send that should count adds an (area, line) pair to
 * raises_, in the order the settings name the logs. The expected lists are never stored: they are
 * worked out by replaying those pairs on a copy of original_, the bytes first written. The checks
 * then compare lists read back from the board with such replays. GrowLogs is for boards made with
 * several logs, since it extends those six files and raises_ together.
 */
#include "support/model_board.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>

namespace {

// Expects every line to end in CRLF. Without that, find gives npos, end + 2 wraps round to 1 and
// the loop does not end. Empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The area counts from 1 here, unlike the zero-based areas in raises_ and ListPath: FileName(1, 0)
// is "Q1000.ZIP".
std::string FileName(int area, int file) {
  char name[32];
  std::snprintf(name, sizeof name, "Q%d%03d.ZIP", area, file);
  return name;
}

constexpr int kLogs = 6;

// Takes names of at most 13 characters, as the unsigned subtraction would wrap for longer ones.
// "Q1000.ZIP" has 9 and gets 4 spaces.
std::string NameColumn(const std::string& name) { return name + std::string(13 - name.size(), ' '); }

}  // namespace

// Leaves the first 13 columns alone and replaces or inserts the counter after them: "[09] File 0"
// becomes "[10] File 0", and "File 0" becomes "[01] File 0". Two digits are a minimum, so 99 goes
// on to [100].
std::string RaisedListLine(const std::string& line) {
  std::string head = line.substr(0, 13);
  std::string rest = line.substr(13);
  int value = 0;
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    value = std::stoi(rest.substr(1, close - 1));
    rest = rest.substr(close + 1);
    // Drops the spaces after the old counter, because the new one brings its own; otherwise each
    // raise would push the description one column right.
    rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
  }
  char counter[16];
  std::snprintf(counter, sizeof counter, "[%02d] ", value + 1);
  return head + counter + rest;
}

std::string ModelBoard::ListPath(int area) { return AreaDir(area) + "/files.bbs"; }

std::string ModelBoard::AreaDir(int area) { return "AREAS/A" + std::to_string(area + 1); }

ModelBoard::ModelBoard(const TempBoard& board, const ModelBoardShape& shape)
    : board_(board), shape_(shape), random_(shape.seed + 1) {
  // This generator draws the lists and the single log, while random_, seeded one higher, serves
  // AddSends. The order of draws is part of what a seed means: adding or moving one changes every
  // board after it.
  std::mt19937 random(shape.seed);
  if (shape.several_logs) {
    board.WriteSettings("node1.log", "areas.lst",
                        "NOCOUNT GIF\r\nEXTRALOG node2.log\r\nEXTRALOG node3.log BBS\r\nEXTRALOG dsz1.log DSZLOG\r\n"
                        "EXTRALOG dsz2.log dszlog\r\nEXTRALOG xfer.log XferLog\r\n");
  } else {
    board.WriteSettings("log.txt", "areas.lst", "NOCOUNT GIF\r\n");
  }
  // An area without a list first, passed over by every lookup.
  std::string areas = "AREAS\\EMPTY\r\n";
  board.MakeDir("AREAS/EMPTY");
  for (int a = 0; a < shape.areas; ++a) {
    areas += "AREAS\\A" + std::to_string(a + 1) + "\r\n";
    std::string list;
    for (int f = 0; f < shape.files_per_area; ++f) {
      std::string line = NameColumn(FileName(a + 1, f));
      // Most lines carry a counter; some have none yet and get their first.
      if (random() % 4 != 0) {
        char counter[16];
        // Starts at 0 to 89, so a line can be raised ten times before its counter needs a third
        // digit.
        std::snprintf(counter, sizeof counter, "[%02u] ", static_cast<unsigned>(random() % 90));
        line += counter;
      }
      line += "File " + std::to_string(f) + " of area " + std::to_string(a + 1);
      list += line + "\r\n";
    }
    original_.push_back(list);
    board.Write(ListPath(a), list);
  }
  board.Write("areas.lst", areas);

  std::string log;
  for (int s = 0; s < shape.sends && !shape.several_logs; ++s) {
    char stamp[32];
    // The minute is s % 60 and the hour runs from 10 to 21: send 75 is stamped 11:15. Times start
    // over after 720 sends.
    std::snprintf(stamp, sizeof stamp, "06/15/24 %02d:%02d ", 10 + s / 60 % 12, s % 60);
    log += std::string(stamp) + "Node 1 caller logged a command\r\n";
    // One send in ten on average names a file in no list and one a GIF, which NOCOUNT excludes.
    // Neither adds a raise; the rest do.
    int kind = static_cast<int>(random() % 10);
    if (kind == 0) {
      log += std::string(stamp) + "Sent NOWHERE" + std::to_string(s) + ".ZIP\r\n";
    } else if (kind == 1) {
      log += std::string(stamp) + "Sent PICTURE.GIF\r\n";
    } else {
      int area = static_cast<int>(random() % shape.areas);
      int file = static_cast<int>(random() % shape.files_per_area);
      log += std::string(stamp) + "Sent " + FileName(area + 1, file) + "\r\n";
      raises_.emplace_back(area, file);
    }
  }
  // The division rounds down: 20 sends give each of the six logs 3, so 18 in all.
  if (shape.several_logs) {
    // The protocol drivers' logs hold sends from before they were named in
    // the settings: passed over, not counted.
    for (int l = 0; l < kLogs; ++l) AddSends(l, shape.sends / kLogs, 0, l != 3 && l != 4);
  } else {
    board.Write("log.txt", log);
  }
  stamp_ = StampBytes(1, 1, 2020, 0, 0);
  board.Write("zdlast.run", stamp_);

  // Replays the raises on a copy to catch each line just as its own raise leaves it. A file sent
  // twice thus gives two echoes with different counters, each cut to 70 characters of the line.
  Lists lists = original_;
  for (int r = 0; r < RaiseCount(); ++r) {
    Raise(lists, r);
    std::string line = SplitLines(lists[raises_[r].first])[raises_[r].second];
    echoes_.push_back(" " + line.substr(0, 70));
  }
}

// An area of -1 stands for a file outside the area directories. The log number picks the line
// format: 0 to 2, 3 and 4, or 5.
std::string ModelBoard::SendLine(int log, int round, int s, int area, const std::string& name) const {
  char text[160];
  if (log < 3) {
    std::snprintf(text, sizeof text, "06/%02d/24 %02d:%02d Node %d: Sent ", 15 + round, 10 + s / 60 % 12, s % 60,
                  log + 1);
    // Some lines name the file with its area's directory.
    std::string where = area >= 0 && s % 3 == 0 ? "AREAS\\A" + std::to_string(area + 1) + "\\" : "";
    return text + where + name;
  }
  if (log < 5) {
    std::string where = area >= 0 ? "AREAS\\A" + std::to_string(area + 1) + "\\" : "C:\\UPLOADS\\";
    return std::string(s % 2 ? "Z" : "S") + "  51200 19200 bps 1843 cps   0 errors     3 1024 " + where + name + " -1";
  }
  std::snprintf(text, sizeof text, "Sat Jun %02d %02d:%02d:07 2024 3 node%d.example.net 51200 ", 15 + round,
                10 + s / 60 % 12, s % 60, s % 7);
  // This format carries the full host path, so its text depends on where the board lies.
  std::string where = board_.Path(area >= 0 ? "AREAS/A" + std::to_string(area + 1) + "/" : "AREAS/");
  return text + where + name + " b _ o a guest ftp 0 * c";
}

// Reads the whole log, appends and writes it back, so earlier lines stay as they were; a log that
// does not exist starts empty. Sends that do not count are drawn and written just the same, only
// without a raise.
void ModelBoard::AddSends(int log, int sends, int round, bool counted) {
  static const char* const kNames[kLogs] = {"node1.log", "node2.log", "node3.log", "dsz1.log", "dsz2.log", "xfer.log"};
  std::string text = board_.Exists(kNames[log]) ? board_.Read(kNames[log]) : "";
  for (int s = 0; s < sends; ++s) {
    // A line that is no send between the sends, as each log has them.
    if (log < 3) {
      text +=
          "06/" + std::to_string(15 + round) + "/24 09:00 Node " + std::to_string(log + 1) + ": caller logged on\r\n";
    } else if (log < 5) {
      text +=
          "R  20480 19200 bps 1843 cps   0 errors     0 1024 C:\\UPLOADS\\NEWFILE" + std::to_string(s) + ".ZIP -1\r\n";
    } else {
      text += "Sat Jun 15 09:00:00 2024 3 up.example.net 20480 " +
              board_.Path("AREAS/UP" + std::to_string(s) + ".ZIP") + " b _ i a guest ftp 0 * c\r\n";
    }
    int kind = static_cast<int>(random_() % 10);
    if (kind == 0) {
      text += SendLine(log, round, s, -1, "NOWHERE" + std::to_string(log) + "X" + std::to_string(s) + ".ZIP") + "\r\n";
    } else if (kind == 1) {
      text += SendLine(log, round, s, -1, "PICTURE.GIF") + "\r\n";
    } else {
      int area = static_cast<int>(random_() % shape_.areas);
      int file = static_cast<int>(random_() % shape_.files_per_area);
      text += SendLine(log, round, s, area, FileName(area + 1, file)) + "\r\n";
      if (counted) raises_.emplace_back(area, file);
    }
  }
  board_.Write(kNames[log], text);
}

// Must keep raises_ in the order the logs are read: node 2's old file, then its new one, then the
// logs after it. Dates are June 15 + round, so rounds up to 15 give real days.
void ModelBoard::GrowLogs(int round) {
  int sends = shape_.sends / kLogs;
  for (int l = 0; l < kLogs; ++l) {
    AddSends(l, sends, round, true);
    if (l == 1) {
      // Rotated once it had gained its sends: the run finishes the old file
      // from where it stopped, then counts the new one from its start.
      std::string rotated = "node2.log." + std::to_string(round);
      std::rename(board_.Path("node2.log").c_str(), board_.Path(rotated).c_str());
      rotated_.push_back(rotated);
      // The rename left no node2.log, so this call begins an empty one. The + 1 gives the new file
      // a send even when the share per log is 0.
      AddSends(l, sends / 2 + 1, round, true);
    }
  }
  // The echoes describe the first run's raises only and would no longer match raises_.
  echoes_.clear();
}

void ModelBoard::Raise(Lists& lists, int raise) const {
  auto [area, index] = raises_[raise];
  std::vector<std::string> lines = SplitLines(lists[area]);
  lines[index] = RaisedListLine(lines[index]);
  lists[area] = JoinLines(lines);
}

ModelBoard::Lists ModelBoard::After(int k) const {
  Lists lists = original_;
  for (int r = 0; r < k; ++r) Raise(lists, r);
  return lists;
}

// Tries each line against its original raised 0, 1, 2 and so on up to as many times as raises_
// names it: [05] with two sends may read [05], [06] or [07].
bool ModelBoard::EachListWhole(const Lists& lists) const {
  if (lists.size() != original_.size()) return false;
  for (size_t a = 0; a < original_.size(); ++a) {
    // Checked before splitting, as SplitLines needs the closing CRLF. An empty or cut-off list
    // fails here.
    if (lists[a].size() < 2 || lists[a].compare(lists[a].size() - 2, 2, "\r\n") != 0) return false;
    std::vector<std::string> want = SplitLines(original_[a]), have = SplitLines(lists[a]);
    if (have.size() != want.size()) return false;
    std::vector<int> times(want.size(), 0);
    // Adds 1 for this area's raises and 0 for others. An index from another area fits too, since
    // all lists have the same number of lines.
    for (const auto& [area, index] : raises_) times[index] += area == static_cast<int>(a);
    for (size_t i = 0; i < want.size(); ++i) {
      std::string line = want[i];
      bool whole = line == have[i];
      for (int t = 0; t < times[i] && !whole; ++t) {
        line = RaisedListLine(line);
        whole = line == have[i];
      }
      if (!whole) return false;
    }
  }
  return true;
}

// Compares before raising, so untouched lists give 0 and the state after the last raise is still
// tried before giving up.
int ModelBoard::PrefixOf(const Lists& lists) const {
  Lists model = original_;
  for (int k = 0;; ++k) {
    if (model == lists) return k;
    if (k == RaiseCount()) return -1;
    Raise(model, k);
  }
}

ModelBoard::Lists ModelBoard::ReadLists() const {
  Lists lists;
  for (int a = 0; a < AreaCount(); ++a) lists.push_back(board_.Read(ListPath(a)));
  return lists;
}

// Rotated logs are looked up in rotated_, because their names depend on the rounds GrowLogs was
// given.
std::vector<std::string> ModelBoard::Leftovers() const {
  static const char* const kBoardFiles[] = {"ZANDREL.CFG", "areas.lst",   "log.txt",  "log.txt.1", "zdlast.run",
                                            "zdlast.pos",  "zandrel.lck", "AREAS",    "node1.log", "node2.log",
                                            "node3.log",   "dsz1.log",    "dsz2.log", "xfer.log"};
  std::vector<std::string> found;
  for (const auto& name : board_.List()) {
    if (std::find(std::begin(kBoardFiles), std::end(kBoardFiles), name) == std::end(kBoardFiles) &&
        std::find(rotated_.begin(), rotated_.end(), name) == rotated_.end()) {
      found.push_back(name);
    }
  }
  for (int a = 0; a < AreaCount(); ++a) {
    for (const auto& name : board_.List(AreaDir(a))) {
      if (name != "files.bbs") found.push_back(AreaDir(a) + "/" + name);
    }
  }
  return found;
}
