#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>

#include "platform/cp437_glyphs.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

namespace {

// DOS numbers its colours blue-green-red from bit 0, curses red-green-blue.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What the resize signal's handler touches, and what it replaced.
volatile sig_atomic_t resized = 0;
struct sigaction resize_action_before;

// Curses calls are not allowed inside a signal handler, so the work is left to FollowResize.
void OnResize(int) { resized = 1; }

// False, with `rows` and `cols` untouched, when standard output is no terminal or reports a size
// of zero.
bool StdoutSize(int& rows, int& cols) {
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  cols = size.ws_col;
  return true;
}

// Answers for the locale in force, so it has to run after Open's setlocale; before that the
// program is in the "C" locale.
bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && strcmp(codeset, "UTF-8") == 0;
}

bool LocaleHas(char32_t ch) {
  char bytes[MB_LEN_MAX];
  mbstate_t state = {};
  return wcrtomb(bytes, static_cast<wchar_t>(ch), &state) != static_cast<size_t>(-1);
}

class CursesTerminal : public Terminal {
 public:
  ~CursesTerminal() override { Close(); }

  bool Size(int& rows, int& cols) override { return StdoutSize(rows, cols); }

  bool Open() override {
    if (terminal_ != nullptr) return true;
    // Has to precede both newterm and ChooseGlyphs, which go by this locale. Only the character
    // type category changes, so number formats stay as they were.
    setlocale(LC_CTYPE, "");
    // Text still buffered here would otherwise come out in the middle of the curses screen.
    fflush(stdout);
    // Goes before newterm, which would install its own SIGWINCH handler if it found none.
    CatchResizes();
    terminal_ = newterm(nullptr, stdout, stdin);
    if (terminal_ == nullptr) {
      // Close returns at once while terminal_ is null, so the old handler is put back here.
      sigaction(SIGWINCH, &resize_action_before, nullptr);
      return false;
    }
    // Curses would look at standard input for typed keys and put off drawing
    // while some wait; the log may be coming in there.
    typeahead(-1);
    nonl();
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    colours_ = has_colors() && start_color() == OK;
    // Pairs made for an earlier screen went with it, so both caches start empty and init_pair runs
    // again.
    memset(looks_, 0, sizeof looks_);
    memset(pair_of_, 0, sizeof pair_of_);
    pairs_made_ = 0;
    ChooseGlyphs();
    // Screen positions count from 1, so 0, 0 matches none of them and the first Show places the
    // cursor.
    cursor_row_ = cursor_col_ = 0;
    cursor_visible_ = true;
    bells_rung_ = 0;
    return true;
  }

  bool HasColours() override { return colours_; }

  void Show(crt::TextScreen& screen) override {
    if (terminal_ == nullptr) return;
    // Comes first because it may mark every row dirty and change the window size read below.
    bool was_resized = FollowResize(screen);
    if (screen.dirty_rows == 0 && !CursorChanged(screen) && screen.bells == bells_rung_ && !was_resized) return;
    int rows = std::min(crt::kScreenRows, getmaxy(stdscr));
    int cols = std::min(crt::kScreenCols, getmaxx(stdscr));
    for (int row = 0; row < rows; ++row) {
      // Row n is bit n: a dirty_rows of 5 draws rows 0 and 2.
      if (screen.dirty_rows & (uint32_t{1} << row)) DrawRow(screen, row, cols);
    }
    // This also clears rows below a short terminal's last line; they are drawn once a resize marks
    // everything dirty.
    screen.dirty_rows = 0;
    // A count, not a flag: going from 3 to 5 between two calls sounds one beep.
    if (screen.bells != bells_rung_) {
      bells_rung_ = screen.bells;
      beep();
    }
    // DrawRow moves the window's cursor, so this has to follow the rows.
    PlaceCursor(screen);
    wnoutrefresh(stdscr);
    doupdate();
  }

  void Close() override {
    if (terminal_ == nullptr) return;
    char* leave = tigetstr("rmcup");
    if (leave == nullptr || leave == reinterpret_cast<char*>(-1)) {
      // No second screen to leave: at least take the windows away.
      wclear(stdscr);
      wrefresh(stdscr);
    }
    // endwin needs the screen that delscreen frees, so the order matters.
    endwin();
    delscreen(terminal_);
    terminal_ = nullptr;
    sigaction(SIGWINCH, &resize_action_before, nullptr);
    fflush(stdout);
  }

 private:
  struct Glyph {
    wchar_t ch;
    attr_t attrs;  // A_ALTCHARSET for line drawing
  };

  struct Look {
    bool known;
    attr_t attrs;
    short pair;
  };

  // In a UTF-8 locale every glyph is there. Elsewhere the locale's own
  // character set may still hold one (Latin-1 has the accented letters); the
  // line-drawing set and ASCII come after.
  void ChooseGlyphs() {
    bool utf8 = LocaleIsUtf8();
    for (int b = 0; b < 256; ++b) {
      uint8_t byte = static_cast<uint8_t>(b);
      char32_t wide = crt::Cp437Glyph(byte);
      // Outside UTF-8, 0x20 to 0x7E pass as they are, and from 0xA0 up the locale is asked: U+00E9
      // passes under Latin-1.
      if (utf8 || (wide < 0x7F && wide >= 0x20) || (wide >= 0xA0 && LocaleHas(wide))) {
        glyphs_[b] = Glyph{static_cast<wchar_t>(wide), A_NORMAL};
      } else if (char key = crt::Cp437LineDrawing(byte)) {
        // Looks in a map that newterm fills, so the glyphs can't be chosen before it. The result
        // packs character and attributes together; they are split for setcchar.
        chtype acs = NCURSES_ACS(key);
        glyphs_[b] = Glyph{static_cast<wchar_t>(acs & A_CHARTEXT), acs & A_ATTRIBUTES};
      } else {
        glyphs_[b] = Glyph{static_cast<wchar_t>(crt::Cp437Ascii(byte)), A_NORMAL};
      }
    }
  }

  short PairFor(short foreground, short background) {
    short& pair = pair_of_[background][foreground];
    // Pair 0 is the terminal's default and can't be made, so numbers start at 1. With 64 pairs, 1
    // to 63 are handed out and later combinations get 0, the default colours.
    if (pair == 0 && pairs_made_ + 1 < COLOR_PAIRS) {
      pair = ++pairs_made_;
      init_pair(pair, foreground, background);
    }
    return pair;
  }

  // Bits 0 to 2 are the foreground, 3 bright, 4 to 6 the background, 7 blink. 0x1E is bright 6 on
  // 1: curses yellow (3) becomes 11 on blue with 16 colours, or bold yellow on blue with 8.
  Look LookFor(uint8_t attr) {
    int foreground = attr & 0x07;
    int background = (attr >> 4) & 0x07;
    bool bright = attr & 0x08;
    Look look{true, (attr & 0x80) ? A_BLINK : A_NORMAL, 0};
    if (!colours_) {
      if (bright) look.attrs |= A_BOLD;
      // Without colours, any background but black turns into reverse video, so 0x70 still stands
      // out.
      if (background != 0) look.attrs |= A_REVERSE;
      return look;
    }
    short fg = kCursesColour[foreground];
    if (bright && COLORS >= 16) {
      fg = static_cast<short>(fg + 8);
    } else if (bright) {
      look.attrs |= A_BOLD;
    }
    look.pair = PairFor(fg, kCursesColour[background]);
    return look;
  }

  const Look& LookOf(uint8_t attr) {
    if (!looks_[attr].known) looks_[attr] = LookFor(attr);
    return looks_[attr];
  }

  // Any resize, even one undone before the next look at the size, may have
  // cut or reflowed what the terminal showed: curses is told the size and
  // repaints everything. Curses leaves the signal to us when it finds it taken.
  static void CatchResizes() {
    struct sigaction action = {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    // A read blocked when the window is resized goes on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &resize_action_before);
    resized = 0;
  }

  static bool FollowResize(crt::TextScreen& screen) {
    if (!resized) return false;
    // Cleared before the size is read, so a resize arriving in between is followed by the next
    // Show.
    resized = 0;
    int rows, cols;
    if (StdoutSize(rows, cols)) resizeterm(rows, cols);
    screen.dirty_rows = ~uint32_t{0};
    // Makes the next doupdate clear the terminal and redraw it whole, not just what differs from
    // curses' record of it.
    clearok(curscr, TRUE);
    return true;
  }

  // `cols` must not exceed kScreenCols, the length of `line`; Show sees to that.
  void DrawRow(const crt::TextScreen& screen, int row, int cols) {
    cchar_t line[crt::kScreenCols];
    for (int col = 0; col < cols; ++col) {
      const crt::ScreenCell& cell = screen.cells[row][col];
      const Glyph& glyph = glyphs_[cell.ch];
      const Look& look = LookOf(cell.attr);
      // setcchar takes a null-terminated string, even for one character.
      wchar_t text[2] = {glyph.ch, L'\0'};
      setcchar(&line[col], text, glyph.attrs | look.attrs, look.pair, nullptr);
    }
    mvwadd_wchnstr(stdscr, row, 0, line, cols);
  }

  bool CursorChanged(const crt::TextScreen& screen) const {
    return screen.cursor_row != cursor_row_ || screen.cursor_col != cursor_col_ ||
           screen.cursor_visible != cursor_visible_;
  }

  void PlaceCursor(const crt::TextScreen& screen) {
    if (screen.cursor_visible != cursor_visible_) curs_set(screen.cursor_visible ? 1 : 0);
    cursor_row_ = screen.cursor_row;
    cursor_col_ = screen.cursor_col;
    cursor_visible_ = screen.cursor_visible;
    // Curses counts from 0: row 1, column 1 goes to 0, 0.
    wmove(stdscr, cursor_row_ - 1, cursor_col_ - 1);
  }

  SCREEN* terminal_ = nullptr;
  bool colours_ = false;
  Glyph glyphs_[256] = {};
  Look looks_[256] = {};
  short pair_of_[8][16] = {};  // background, foreground; 0: not made yet
  short pairs_made_ = 0;
  int cursor_row_ = 0, cursor_col_ = 0;
  bool cursor_visible_ = false;
  uint32_t bells_rung_ = 0;
};

}  // namespace

std::unique_ptr<Terminal> NewHostTerminal() { return std::make_unique<CursesTerminal>(); }
