/*
 * Translates a clipped block of the text screen into packed console cells.
 */
#include "platform/console_cells.h"

#include <algorithm>

#include "platform/cp437_glyphs.h"

void ToConsoleCells(const crt::TextScreen& screen, int top, int rows, int cols, ConsoleCell* out) {
  int bottom = std::min(crt::kScreenRows, top + rows);
  cols = std::min(crt::kScreenCols, cols);
  // `out` moves on only per cell written, so 120 requested columns give rows 80 apart.
  for (int row = std::max(0, top); row < bottom; ++row) {
    for (int col = 0; col < cols; ++col) {
      const crt::ScreenCell& cell = screen.cells[row][col];
      *out++ = ConsoleCell{static_cast<char16_t>(crt::Cp437Glyph(cell.ch)), cell.attr};
    }
  }
}
