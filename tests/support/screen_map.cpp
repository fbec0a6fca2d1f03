/*
 * Paints the expected screen in layers, back to front: background first, then each window, its
 * text and its shadow. Later calls overwrite earlier ones, so their order matters. Coordinates are
 * 1-based and inclusive, and turn into array indexes only where a cell is written.
 */
#include "support/screen_map.h"

namespace {

void FillCells(crt::ScreenCells& cells, int left, int top, int right, int bottom, uint8_t ch, uint8_t attr) {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) cells[row - 1][col - 1] = crt::ScreenCell{ch, attr};
  }
}

// Changes the attribute alone, so the background character stays visible in the shadow.
void ShadeCells(crt::ScreenCells& cells, int left, int top, int right, int bottom) {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) cells[row - 1][col - 1].attr = kMapShadow;
  }
}

}  // namespace

// Does not clip: the text must fit between col and the row's end.
void PutText(crt::ScreenCells& cells, int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    cells[row - 1][col - 1 + i] = crt::ScreenCell{static_cast<uint8_t>(text[i]), attr};
  }
}

void DrawScreenMap(crt::ScreenCells& cells, uint8_t colour, std::string_view title_row, std::string_view start_point) {
  FillCells(cells, 1, 1, 80, 1, ' ', colour);
  PutText(cells, 1, 1, title_row.substr(0, 80), colour);
  FillCells(cells, 1, 2, 80, 24, kMapShade, colour);
  FillCells(cells, 1, 25, 80, 25, ' ', colour);
  FillCells(cells, 4, 3, 75, 7, ' ', colour);  // the status window
  PutText(cells, 4, 7, start_point, colour);
  // The shadow lies two columns right and one row down: a window over columns 4-75, rows 3-7
  // darkens columns 76-77 beside it and row 8 below.
  ShadeCells(cells, 76, 4, 77, 7);
  ShadeCells(cells, 6, 8, 77, 8);
  FillCells(cells, 4, 10, 75, 22, ' ', colour);  // the output window
  ShadeCells(cells, 76, 11, 77, 22);
  ShadeCells(cells, 6, 23, 77, 23);
}
