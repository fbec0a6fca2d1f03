#include "platform/terminal.h"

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
#include "platform/text_screen.h"

namespace host {

namespace {

// DOS numbers its colours blue-green-red from bit 0, curses red-green-blue.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct Glyph {
  wchar_t ch;
  attr_t attrs;  // A_ALTCHARSET for line drawing
};

struct Look {
  bool known;
  attr_t attrs;
  short pair;
};

SCREEN* terminal = nullptr;
volatile sig_atomic_t resized = 0;
struct sigaction resize_action_before;
bool colours = false;
Glyph glyphs[256];
Look looks[256];
short pair_of[8][16];  // background, foreground; 0: not made yet
short pairs_made = 0;
int cursor_row = 0, cursor_col = 0;
bool cursor_visible = false;
uint32_t bells_rung = 0;

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && strcmp(codeset, "UTF-8") == 0;
}

bool LocaleHas(char32_t ch) {
  char bytes[MB_LEN_MAX];
  mbstate_t state = {};
  return wcrtomb(bytes, static_cast<wchar_t>(ch), &state) != static_cast<size_t>(-1);
}

// In a UTF-8 locale every glyph is there. Elsewhere the locale's own
// character set may still hold one (Latin-1 has the accented letters); the
// line-drawing set and ASCII come after.
void ChooseGlyphs() {
  bool utf8 = LocaleIsUtf8();
  for (int b = 0; b < 256; ++b) {
    uint8_t byte = static_cast<uint8_t>(b);
    char32_t wide = crt::Cp437Glyph(byte);
    if (utf8 || (wide < 0x7F && wide >= 0x20) || (wide >= 0xA0 && LocaleHas(wide))) {
      glyphs[b] = Glyph{static_cast<wchar_t>(wide), A_NORMAL};
    } else if (char key = crt::Cp437LineDrawing(byte)) {
      chtype acs = NCURSES_ACS(key);
      glyphs[b] = Glyph{static_cast<wchar_t>(acs & A_CHARTEXT), acs & A_ATTRIBUTES};
    } else {
      glyphs[b] = Glyph{static_cast<wchar_t>(crt::Cp437Ascii(byte)), A_NORMAL};
    }
  }
}

short PairFor(short foreground, short background) {
  short& pair = pair_of[background][foreground];
  if (pair == 0 && pairs_made + 1 < COLOR_PAIRS) {
    pair = ++pairs_made;
    init_pair(pair, foreground, background);
  }
  return pair;
}

Look LookFor(uint8_t attr) {
  int foreground = attr & 0x07;
  int background = (attr >> 4) & 0x07;
  bool bright = attr & 0x08;
  Look look{true, (attr & 0x80) ? A_BLINK : A_NORMAL, 0};
  if (!colours) {
    if (bright) look.attrs |= A_BOLD;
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
  if (!looks[attr].known) looks[attr] = LookFor(attr);
  return looks[attr];
}

void OnResize(int) { resized = 1; }

// Any resize, even one undone before the next look at the size, may have
// cut or reflowed what the terminal showed: curses is told the size and
// repaints everything. Curses leaves the signal to us when it finds it taken.
void CatchResizes() {
  struct sigaction action = {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &resize_action_before);
  resized = 0;
}

bool FollowResize(crt::TextScreen& screen) {
  if (!resized) return false;
  resized = 0;
  int rows, cols;
  if (TerminalSize(rows, cols)) resizeterm(rows, cols);
  screen.dirty_rows = ~uint32_t{0};
  clearok(curscr, TRUE);
  return true;
}

void DrawRow(const crt::TextScreen& screen, int row, int cols) {
  cchar_t line[crt::kScreenCols];
  for (int col = 0; col < cols; ++col) {
    const crt::ScreenCell& cell = screen.cells[row][col];
    const Glyph& glyph = glyphs[cell.ch];
    const Look& look = LookOf(cell.attr);
    wchar_t text[2] = {glyph.ch, L'\0'};
    setcchar(&line[col], text, glyph.attrs | look.attrs, look.pair, nullptr);
  }
  mvwadd_wchnstr(stdscr, row, 0, line, cols);
}

bool CursorChanged(const crt::TextScreen& screen) {
  return screen.cursor_row != cursor_row || screen.cursor_col != cursor_col ||
         screen.cursor_visible != cursor_visible;
}

void PlaceCursor(const crt::TextScreen& screen) {
  if (screen.cursor_visible != cursor_visible) curs_set(screen.cursor_visible ? 1 : 0);
  cursor_row = screen.cursor_row;
  cursor_col = screen.cursor_col;
  cursor_visible = screen.cursor_visible;
  wmove(stdscr, cursor_row - 1, cursor_col - 1);
}

}  // namespace

bool TerminalSize(int& rows, int& cols) {
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  cols = size.ws_col;
  return true;
}

bool OpenTerminal() {
  if (terminal != nullptr) return true;
  setlocale(LC_CTYPE, "");
  fflush(stdout);
  CatchResizes();
  terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) {
    sigaction(SIGWINCH, &resize_action_before, nullptr);
    return false;
  }
  // Curses would look at standard input for typed keys and put off drawing
  // while some wait; the log may be coming in there.
  typeahead(-1);
  nonl();
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  colours = has_colors() && start_color() == OK;
  memset(looks, 0, sizeof looks);
  memset(pair_of, 0, sizeof pair_of);
  pairs_made = 0;
  ChooseGlyphs();
  cursor_row = cursor_col = 0;
  cursor_visible = true;
  bells_rung = 0;
  return true;
}

bool TerminalHasColours() { return colours; }

void ShowOnTerminal(crt::TextScreen& screen) {
  if (terminal == nullptr) return;
  bool resized = FollowResize(screen);
  if (screen.dirty_rows == 0 && !CursorChanged(screen) && screen.bells == bells_rung && !resized) return;
  int rows = std::min(crt::kScreenRows, getmaxy(stdscr));
  int cols = std::min(crt::kScreenCols, getmaxx(stdscr));
  for (int row = 0; row < rows; ++row) {
    if (screen.dirty_rows & (uint32_t{1} << row)) DrawRow(screen, row, cols);
  }
  screen.dirty_rows = 0;
  if (screen.bells != bells_rung) {
    bells_rung = screen.bells;
    beep();
  }
  PlaceCursor(screen);
  wnoutrefresh(stdscr);
  doupdate();
}

void CloseTerminal() {
  if (terminal == nullptr) return;
  char* leave = tigetstr("rmcup");
  if (leave == nullptr || leave == reinterpret_cast<char*>(-1)) {
    // No second screen to leave: at least take the windows away.
    wclear(stdscr);
    wrefresh(stdscr);
  }
  endwin();
  delscreen(terminal);
  terminal = nullptr;
  sigaction(SIGWINCH, &resize_action_before, nullptr);
  fflush(stdout);
}

}  // namespace host
