// The text screen as a Windows console holds it: a cell of a UTF-16 character
// and an attribute word, laid out as the console's CHAR_INFO. The console's
// attribute bits are the PC's (foreground blue, green, red, intensity, then the
// same four for the background), so each DOS attribute is used as it is; the
// blink bit, which a console cannot show, comes out as a bright background,
// as DOS programs looked in a console window.
//
// Pure, so the presenter's cell writes are checked against the model without
// a console.
#ifndef ZANDREL_PLATFORM_CONSOLE_CELLS_H_
#define ZANDREL_PLATFORM_CONSOLE_CELLS_H_

#include <cstdint>

#include "platform/text_screen.h"

struct ConsoleCell {
  char16_t ch;
  uint16_t attr;
};

// The cells of screen rows `top`..`top + rows - 1` (0-based), their first
// `cols` columns each, into `out`, row after row. `rows` and `cols` are
// clipped to the screen's 25x80; the cells written are rows x cols.
void ToConsoleCells(const crt::TextScreen& screen, int top, int rows, int cols, ConsoleCell* out);

#endif  // ZANDREL_PLATFORM_CONSOLE_CELLS_H_
