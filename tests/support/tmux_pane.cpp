/*
 * Drives a terminal by running the tmux command once for each action, through the board's
 * RunProgram. A socket inside the board gives each pane a server of its own, which the constructor
 * starts and the destructor stops; the board is held by reference and must outlive the pane. Keys
 * go in through Type and Press, and the screen comes back as plain text or, through ParseCapture,
 * as coloured cells. Since the program draws in its own time, WaitFor reads the screen again and
 * again until a condition holds.
 */
#include "support/tmux_pane.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <sstream>

#ifndef ZANDREL_BINARY
#define ZANDREL_BINARY "zandrel"
#endif

namespace {

constexpr int kPollMillis = 50;
// Only the sleeps count towards this limit, 400 of them at 50 ms; time spent in tmux itself comes
// on top.
constexpr int kWaitMillis = 20000;

std::string Quoted(const std::string& s) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, stands escaped and
  // opens it again: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Trimmed(const std::string& capture) {
  std::istringstream in(capture);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // On a line of blanks the search gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

// One SGR sequence's parameters applied to the current look.
void ApplySgr(const std::string& params, TermCell& look) {
  std::vector<int> codes;
  std::istringstream in(params);
  // An empty parameter counts as 0, and so does an empty list below, so "\033[m" resets the look.
  for (std::string p; std::getline(in, p, ';');) codes.push_back(p.empty() ? 0 : std::stoi(p));
  if (codes.empty()) codes.push_back(0);
  for (size_t i = 0; i < codes.size(); ++i) {
    int c = codes[i];
    if (c == 0) {
      look = TermCell{};
    } else if (c == 1) {
      look.bold = true;
    } else if (c == 22) {
      look.bold = false;
    } else if (c >= 30 && c <= 37) {
      look.fg = c - 30;
    } else if (c == 39) {
      look.fg = -1;
    } else if (c >= 40 && c <= 47) {
      look.bg = c - 40;
    } else if (c == 49) {
      look.bg = -1;
    } else if (c >= 90 && c <= 97) {
      // Bright colours follow the eight normal ones: 91 gives 9.
      look.fg = c - 90 + 8;
    } else if (c >= 100 && c <= 107) {
      look.bg = c - 100 + 8;
    } else if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      (c == 38 ? look.fg : look.bg) = codes[i + 2];
      // Skips the 5 and the colour number, which would otherwise be read as codes: the last 1 in
      // "38;5;1" would turn on bold.
      i += 2;
    }
  }
}

// Decodes one UTF-8 character and moves `i` past it. The first byte tells how many follow, each
// adding six bits: E2 94 80 gives U+2500. Text cut off in mid-character ends the loop early.
char32_t NextCodePoint(const std::string& s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i++);
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t cp = more == 3 ? b & 0x07 : more == 2 ? b & 0x0F : more == 1 ? b & 0x1F : b;
  for (; more > 0 && i < s.size(); --more) cp = (cp << 6) | (byte(i++) & 0x3F);
  return cp;
}

}  // namespace

TermRows ParseCapture(const std::string& capture) {
  TermRows rows(1);
  TermCell look;  // the colours run on from one line to the next
  for (size_t i = 0; i < capture.size();) {
    if (capture[i] == '\n') {
      rows.emplace_back();
      ++i;
    } else if (capture[i] == '\033' && i + 1 < capture.size() && capture[i + 1] == '[') {
      // The sequence runs to its closing letter. Only 'm' changes the look; the others are
      // skipped, so they leave no cells.
      size_t end = capture.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') ApplySgr(capture.substr(i + 2, end - i - 2), look);
      i = end + 1;
    } else {
      TermCell cell = look;
      cell.ch = NextCodePoint(capture, i);
      rows.back().push_back(cell);
    }
  }
  // A final newline has opened a row that holds nothing; an empty capture thus gives no rows.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::string TmuxPane::FindTmux() {
  const char* path = getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/tmux";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

TmuxPane::TmuxPane(const TempBoard& board, int cols, int rows)
    : board_(board), tmux_(FindTmux()), socket_(board.Path("tmux.sock")) {
  // Without the status line the pane has all the rows, and escape-time 0 keeps tmux from holding
  // back an Escape to see what follows.
  board_.Write("tmux.conf", "set -g status off\nset -g default-terminal screen\nset -g escape-time 0\n");
  std::string shell = "env PS1='$ ' LC_ALL=C.UTF-8 Z=" + Quoted(ZANDREL_BINARY) + " sh";
  Tmux({"-f", board_.Path("tmux.conf"), "new-session", "-d", "-s", "zt", "-x", std::to_string(cols), "-y",
        std::to_string(rows), "-c", board_.dir(), shell});
}

// The session is detached, so the server would live on after the pane object is gone.
TmuxPane::~TmuxPane() { Tmux({"kill-server"}); }

std::string TmuxPane::Tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {tmux_, "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return board_.RunProgram(argv).output;
}

void TmuxPane::Type(const std::string& line) {
  // -l sends the text as characters, so a line that reads "Enter" is typed out rather than pressed
  // as a key.
  Tmux({"send-keys", "-t", "zt", "-l", line});
  Press("Enter");
}

void TmuxPane::Press(const std::string& key) { Tmux({"send-keys", "-t", "zt", key}); }

bool TmuxPane::Resize(int cols, int rows) {
  Tmux({"resize-window", "-t", "zt", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  // O_NOCTTY keeps the pane's terminal from becoming the test's controlling terminal.
  int tty = open(Format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  bool done = false;
  for (int waited = 0; !done && waited <= kWaitMillis; waited += kPollMillis) {
    struct winsize size;
    done = ioctl(tty, TIOCGWINSZ, &size) == 0 && size.ws_col == cols && size.ws_row == rows;
    if (!done) usleep(kPollMillis * 1000);
  }
  close(tty);
  return done;
}

std::string TmuxPane::Text() { return Trimmed(Tmux({"capture-pane", "-p", "-t", "zt"})); }

// -e keeps the colour sequences and -N the trailing blanks, which Text does without.
TermRows TmuxPane::Cells() { return ParseCapture(Tmux({"capture-pane", "-e", "-N", "-p", "-t", "zt"})); }

std::string TmuxPane::Format(const std::string& format) {
  std::string out = Tmux({"display-message", "-p", "-t", "zt", format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool TmuxPane::WaitFor(const std::function<bool(const std::string&)>& done, std::string& text) {
  for (int waited = 0;; waited += kPollMillis) {
    text = Text();
    if (done(text)) return true;
    // Checked after the test, so the screen is read at least once and once more after the last
    // sleep.
    if (waited >= kWaitMillis) return false;
    usleep(kPollMillis * 1000);
  }
}

bool TmuxPane::WaitForText(const std::string& part, std::string& text) {
  return WaitFor([&](const std::string& t) { return t.find(part) != std::string::npos; }, text);
}
