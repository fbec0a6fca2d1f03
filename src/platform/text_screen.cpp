/*
 * Changes an in-memory grid of character and attribute cells for direct writes, console output and
 * rectangle helpers. Cell changes are paired with Touch, which marks the row in dirty_rows; moving
 * the cursor or the window marks nothing. ConsoleWrite passes bytes through PutGlyph and LineFeed
 * to ScrollWindowUp, which stay within the text window, whereas WriteAtPlace and the rectangle
 * functions take absolute positions. StartTextScreen has to run first, because console output
 * relies on the window, cursor and attribute it sets.
 */
#include "platform/text_screen.h"

#include <algorithm>
#include <cstring>

namespace crt {

namespace {

constexpr uint8_t kStartAttr = 0x07;

// The 25 rows fit in 32 bits: row 1 is bit 0 and row 25 is bit 24.
void Touch(TextScreen& screen, int row) { screen.dirty_rows |= uint32_t{1} << (row - 1); }

// Does no range check: row must be 1 to 25 and col 1 to 80, so callers clip or test their
// positions first.
ScreenCell& CellAt(TextScreen& screen, int row, int col) { return screen.cells[row - 1][col - 1]; }

// Trims `rect` in place and returns false when nothing is left. Columns 79 to 82 become 79 to 80;
// columns 81 to 82 become 81 to 80, which is empty.
bool Clip(ScreenRect& rect) {
  if (rect.left < 1) rect.left = 1;
  if (rect.top < 1) rect.top = 1;
  if (rect.right > kScreenCols) rect.right = kScreenCols;
  if (rect.bottom > kScreenRows) rect.bottom = kScreenRows;
  return rect.left <= rect.right && rect.top <= rect.bottom;
}

void ScrollWindowUp(TextScreen& screen) {
  const ScreenRect& w = screen.window;
  size_t width = static_cast<size_t>(w.right - w.left + 1) * sizeof(ScreenCell);
  for (int row = w.top; row < w.bottom; ++row) {
    // Going from the top down reads each row before it is overwritten. Source and target are
    // different rows, so memcpy's ban on overlap is kept.
    std::memcpy(&CellAt(screen, row, w.left), &CellAt(screen, row + 1, w.left), width);
    Touch(screen, row);
  }
  FillRect(screen, ScreenRect{w.left, w.bottom, w.right, w.bottom}, kBlank, screen.text_attr);
}

void LineFeed(TextScreen& screen) {
  if (screen.cursor_row < screen.window.bottom) {
    ++screen.cursor_row;
  } else {
    ScrollWindowUp(screen);
  }
}

void PutGlyph(TextScreen& screen, uint8_t ch) {
  CellAt(screen, screen.cursor_row, screen.cursor_col) = ScreenCell{ch, screen.text_attr};
  Touch(screen, screen.cursor_row);
  // The wrap comes at once and not with the next character, so filling the last column of the
  // bottom row already scrolls the window.
  if (++screen.cursor_col > screen.window.right) {
    screen.cursor_col = screen.window.left;
    LineFeed(screen);
  }
}

}  // namespace

void StartTextScreen(TextScreen& screen, bool monochrome) {
  screen.dirty_rows = 0;
  // Must come before text_attr is read from cell 1,1 below. It also marks all 25 rows, after
  // dirty_rows was cleared above.
  FillRect(screen, ScreenRect{1, 1, kScreenCols, kScreenRows}, kBlank, kStartAttr);
  screen.window = ScreenRect{1, 1, kScreenCols, kScreenRows};
  screen.cursor_row = 1;
  screen.cursor_col = 1;
  screen.text_attr = CellAt(screen, 1, 1).attr & 0x7F;
  screen.fill_char = kBlank;
  screen.cursor_visible = true;
  screen.monochrome = monochrome;
  screen.bells = 0;
}

uint8_t MapColor(const TextScreen& screen, uint8_t attr) {
  if (!screen.monochrome) return attr;
  return static_cast<uint8_t>((attr & 0x88) | 0x07);
}

void WriteAtPlace(TextScreen& screen, std::string_view text, int row, int col, uint8_t attr) {
  if (row < 1 || col < 1 || col > kScreenCols) return;
  size_t at = 0;
  // The first row starts at `col` and later ones at column 1. Five characters from row 25, column
  // 78 store three, and then the row limit ends the loop.
  for (; row <= kScreenRows && at < text.size(); ++row, col = 1) {
    ScreenCell* cells = &CellAt(screen, row, col);
    size_t n = std::min(text.size() - at, static_cast<size_t>(kScreenCols - col + 1));
    for (size_t i = 0; i < n; ++i) cells[i] = ScreenCell{static_cast<uint8_t>(text[at + i]), attr};
    Touch(screen, row);
    at += n;
  }
}

bool SetTextWindow(TextScreen& screen, const ScreenRect& rect) {
  if (rect.left < 1 || rect.top < 1 || rect.right > kScreenCols || rect.bottom > kScreenRows ||
      rect.left > rect.right || rect.top > rect.bottom) {
    return false;
  }
  screen.window = rect;
  screen.cursor_row = rect.top;
  screen.cursor_col = rect.left;
  return true;
}

void SetFillChar(TextScreen& screen, uint8_t ch) { screen.fill_char = ch; }

void SetTextAttr(TextScreen& screen, uint8_t attr) { screen.text_attr = attr; }

void ClearTextWindow(TextScreen& screen) {
  FillRect(screen, screen.window, screen.fill_char, screen.text_attr);
  screen.fill_char = kBlank;
  screen.cursor_row = screen.window.top;
  screen.cursor_col = screen.window.left;
}

void ConsoleWrite(TextScreen& screen, std::string_view bytes) {
  // Done before the loop, so that even an empty write puts the blank back.
  screen.fill_char = kBlank;
  for (char c : bytes) {
    switch (c) {
      case '\r':
        screen.cursor_col = screen.window.left;
        break;
      case '\n':
        LineFeed(screen);
        break;
      case '\b':
        if (screen.cursor_col > screen.window.left) --screen.cursor_col;
        break;
      case '\a':
        ++screen.bells;
        break;
      default:
        PutGlyph(screen, static_cast<uint8_t>(c));
    }
  }
}

void FillRect(TextScreen& screen, const ScreenRect& rect, uint8_t ch, uint8_t attr) {
  ScreenRect r = rect;
  if (!Clip(r)) return;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) CellAt(screen, row, col) = ScreenCell{ch, attr};
    Touch(screen, row);
  }
}

void RecolorRect(TextScreen& screen, const ScreenRect& rect, uint8_t attr) {
  ScreenRect r = rect;
  if (!Clip(r)) return;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) CellAt(screen, row, col).attr = attr;
    Touch(screen, row);
  }
}

void CopyRect(TextScreen& screen, const ScreenCells& from, const ScreenRect& rect) {
  ScreenRect r = rect;
  if (!Clip(r)) return;
  size_t width = static_cast<size_t>(r.right - r.left + 1) * sizeof(ScreenCell);
  for (int row = r.top; row <= r.bottom; ++row) {
    std::memcpy(&CellAt(screen, row, r.left), &from[row - 1][r.left - 1], width);
    Touch(screen, row);
  }
}

}  // namespace crt
