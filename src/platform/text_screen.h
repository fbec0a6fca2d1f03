// The text screen service: 80x25 cells of a code page 437 character and an
// attribute byte (low four bits foreground, next three background, top bit
// blink), a current text window with its text attribute and fill character,
// a cursor, and the program's console output shown inside the text window.
//
// This is a model only; it touches no device. The terminal presenter
// (platform/terminal.h) shows it, copying the rows marked in `dirty_rows`.
// Rows and columns are 1-based, as on the DOS screen.
#ifndef ZANDREL_PLATFORM_TEXT_SCREEN_H_
#define ZANDREL_PLATFORM_TEXT_SCREEN_H_

#include <cstdint>
#include <string_view>

namespace crt {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr uint8_t kBlank = ' ';

struct ScreenCell {
  uint8_t ch;
  uint8_t attr;
};

using ScreenCells = ScreenCell[kScreenRows][kScreenCols];

// Edges included.
struct ScreenRect {
  int left, top, right, bottom;
};

struct TextScreen {
  ScreenCells cells;
  ScreenRect window;  // the text window
  uint8_t text_attr;
  uint8_t fill_char;
  int cursor_row, cursor_col;  // absolute screen position
  bool cursor_visible;
  bool monochrome;      // the display shows no colours
  uint32_t dirty_rows;  // bit r-1: row r changed since the presenter took it
  uint32_t bells;       // bells rung so far
};

// The screen as found at start-up: blank cells in light grey on black (0x07),
// the whole screen as text window, the text attribute taken from the cell
// under the cursor with its blink bit cleared, the cursor visible at 1,1.
void StartTextScreen(TextScreen& screen, bool monochrome);

// The attribute to use for `attr` on this display: unchanged in colour; on a
// monochrome display the background goes black and the foreground light grey,
// keeping the bright and blink bits (0x1F gives 0x0F, 0x07 stays 0x07).
uint8_t MapColor(const TextScreen& screen, uint8_t attr);

// Puts the characters with `attr` straight into the cells from row, col
// rightwards, running on into the next row as video memory does and stopping at
// the end of the screen. Text window and cursor are not involved.
void WriteAtPlace(TextScreen& screen, std::string_view text, int row, int col, uint8_t attr);

// Makes `rect` the text window and puts the cursor at its top-left corner.
// A rectangle that is empty or leaves the screen is refused (false), changing
// nothing.
bool SetTextWindow(TextScreen& screen, const ScreenRect& rect);

// The next ClearTextWindow fills with `ch`; it and any console output put the
// fill character back to the blank.
void SetFillChar(TextScreen& screen, uint8_t ch);
void SetTextAttr(TextScreen& screen, uint8_t attr);

// Fills the text window with the fill character in the text attribute and puts
// the cursor at its top-left corner.
void ClearTextWindow(TextScreen& screen);

// Console output at the cursor, inside the text window, in the text attribute:
// CR to the left edge, LF one row down, BS one column back (not past the left
// edge), BEL rings the bell; every other byte is shown as its glyph. Writing
// the rightmost column moves the cursor to the start of the next row; going
// below the bottom row scrolls the text window up, the new row blank in the
// text attribute.
void ConsoleWrite(TextScreen& screen, std::string_view bytes);

// Cell-level helpers for the window service. Rectangles are clipped to the
// screen.
void FillRect(TextScreen& screen, const ScreenRect& rect, uint8_t ch, uint8_t attr);
void RecolorRect(TextScreen& screen, const ScreenRect& rect, uint8_t attr);
void CopyRect(TextScreen& screen, const ScreenCells& from, const ScreenRect& rect);

}  // namespace crt

#endif  // ZANDREL_PLATFORM_TEXT_SCREEN_H_
