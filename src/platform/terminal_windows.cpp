#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/console_cells.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

namespace {

// The console takes the cells as they are made: same size, same order.
static_assert(sizeof(ConsoleCell) == sizeof(CHAR_INFO));
static_assert(offsetof(ConsoleCell, attr) == offsetof(CHAR_INFO, Attributes));

bool WindowOf(HANDLE console, SMALL_RECT& window) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return false;
  window = info.srWindow;
  return true;
}

int RowsOf(const SMALL_RECT& window) { return window.Bottom - window.Top + 1; }
int ColsOf(const SMALL_RECT& window) { return window.Right - window.Left + 1; }

// The progress screen on a second console screen buffer, made active for the
// run, so the one the program was started in is left as it was and shown
// again at the end: the console's counterpart of a terminal's alternate
// screen. Cells go to the console with WriteConsoleOutputW, row runs at a
// time; nothing is ever written to the first buffer.
class ConsoleTerminal : public Terminal {
 public:
  ~ConsoleTerminal() override { Close(); }

  bool Size(int& rows, int& cols) override {
    SMALL_RECT window;
    if (!WindowOf(GetStdHandle(STD_OUTPUT_HANDLE), window)) return false;
    rows = RowsOf(window);
    cols = ColsOf(window);
    return rows > 0 && cols > 0;
  }

  bool Open() override {
    if (screen_ != INVALID_HANDLE_VALUE) return true;
    first_ = GetStdHandle(STD_OUTPUT_HANDLE);
    SMALL_RECT window;
    if (!WindowOf(first_, window)) return false;
    screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE) return false;
    if (!SetConsoleActiveScreenBuffer(screen_)) {
      CloseHandle(screen_);
      screen_ = INVALID_HANDLE_VALUE;
      return false;
    }
    FitToWindow();
    cursor_known_ = false;
    bells_rung_ = 0;
    return true;
  }

  bool HasColours() override { return true; }

  void Show(crt::TextScreen& screen) override {
    if (screen_ == INVALID_HANDLE_VALUE) return;
    bool resized = FollowResize();
    if (resized) screen.dirty_rows = ~uint32_t{0};
    if (screen.dirty_rows == 0 && !CursorChanged(screen) && screen.bells == bells_rung_) return;
    int rows = std::min(crt::kScreenRows, RowsOf(window_));
    int cols = std::min(crt::kScreenCols, ColsOf(window_));
    for (int row = 0; row < rows;) {
      if (!(screen.dirty_rows & (uint32_t{1} << row))) {
        ++row;
        continue;
      }
      int run = 1;
      while (row + run < rows && (screen.dirty_rows & (uint32_t{1} << (row + run)))) ++run;
      WriteRows(screen, row, run, cols);
      row += run;
    }
    screen.dirty_rows = 0;
    if (screen.bells != bells_rung_) {
      bells_rung_ = screen.bells;
      DWORD written;
      WriteConsoleW(screen_, L"\a", 1, &written, nullptr);
    }
    PlaceCursor(screen, rows, cols);
  }

  void Close() override {
    if (screen_ == INVALID_HANDLE_VALUE) return;
    SetConsoleActiveScreenBuffer(first_);
    CloseHandle(screen_);
    screen_ = INVALID_HANDLE_VALUE;
  }

 private:
  // The buffer is made the window's size, so it has no scroll bars and no
  // rows out of sight, and blanked.
  void FitToWindow() {
    if (!WindowOf(screen_, window_)) return;
    COORD size = {static_cast<SHORT>(ColsOf(window_)), static_cast<SHORT>(RowsOf(window_))};
    if (SetConsoleScreenBufferSize(screen_, size)) WindowOf(screen_, window_);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD written;
    FillConsoleOutputCharacterW(screen_, L' ', cells, COORD{0, 0}, &written);
    FillConsoleOutputAttribute(screen_, 0x07, cells, COORD{0, 0}, &written);
  }

  // A window made larger or smaller may have cut or moved what it showed:
  // the buffer is fitted again and everything is drawn afresh.
  bool FollowResize() {
    SMALL_RECT now;
    if (!WindowOf(screen_, now)) return false;
    if (RowsOf(now) == RowsOf(window_) && ColsOf(now) == ColsOf(window_)) return false;
    FitToWindow();
    cursor_known_ = false;
    return true;
  }

  void WriteRows(const crt::TextScreen& screen, int top, int rows, int cols) {
    cells_.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    ToConsoleCells(screen, top, rows, cols, cells_.data());
    SMALL_RECT region = {window_.Left, static_cast<SHORT>(window_.Top + top),
                         static_cast<SHORT>(window_.Left + cols - 1), static_cast<SHORT>(window_.Top + top + rows - 1)};
    WriteConsoleOutputW(screen_, reinterpret_cast<const CHAR_INFO*>(cells_.data()),
                        COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)}, COORD{0, 0}, &region);
  }

  bool CursorChanged(const crt::TextScreen& screen) const {
    return !cursor_known_ || screen.cursor_row != cursor_row_ || screen.cursor_col != cursor_col_ ||
           screen.cursor_visible != cursor_visible_;
  }

  void PlaceCursor(const crt::TextScreen& screen, int rows, int cols) {
    if (!cursor_known_ || screen.cursor_visible != cursor_visible_) {
      CONSOLE_CURSOR_INFO cursor = {25, screen.cursor_visible ? TRUE : FALSE};
      SetConsoleCursorInfo(screen_, &cursor);
    }
    cursor_row_ = screen.cursor_row;
    cursor_col_ = screen.cursor_col;
    cursor_visible_ = screen.cursor_visible;
    cursor_known_ = true;
    int row = std::clamp(cursor_row_, 1, rows) - 1;
    int col = std::clamp(cursor_col_, 1, cols) - 1;
    SetConsoleCursorPosition(screen_,
                             COORD{static_cast<SHORT>(window_.Left + col), static_cast<SHORT>(window_.Top + row)});
  }

  HANDLE first_ = INVALID_HANDLE_VALUE;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  SMALL_RECT window_ = {0, 0, 0, 0};
  std::vector<ConsoleCell> cells_;
  bool cursor_known_ = false;
  int cursor_row_ = 0, cursor_col_ = 0;
  bool cursor_visible_ = false;
  uint32_t bells_rung_ = 0;
};

}  // namespace

std::unique_ptr<Terminal> NewHostTerminal() { return std::make_unique<ConsoleTerminal>(); }
