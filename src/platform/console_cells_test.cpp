#include "platform/console_cells.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cp437_glyphs.h"
#include "platform/text_screen.h"

namespace {

class ConsoleCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crt::StartTextScreen(screen, false);
    crt::WriteAtPlace(screen, "\xC9\xCD Zandrel \xB1\x01", 1, 1, 0x1F);
    crt::WriteAtPlace(screen, "blinks", 25, 75, 0xCE);
  }
  crt::TextScreen screen;
};

// Every cell of the screen, against the model: its glyph and its attribute
// exactly as the DOS attribute it is.
TEST_F(ConsoleCellsTest, TheWholeScreenCellByCell) {
  std::vector<ConsoleCell> cells(crt::kScreenRows * crt::kScreenCols);
  ToConsoleCells(screen, 0, crt::kScreenRows, crt::kScreenCols, cells.data());
  for (int row = 0; row < crt::kScreenRows; ++row) {
    for (int col = 0; col < crt::kScreenCols; ++col) {
      const crt::ScreenCell& model = screen.cells[row][col];
      const ConsoleCell& cell = cells[row * crt::kScreenCols + col];
      ASSERT_EQ(char32_t(cell.ch), crt::Cp437Glyph(model.ch)) << row << "," << col;
      ASSERT_EQ(cell.attr, model.attr) << row << "," << col;
    }
  }
  EXPECT_EQ(cells[0].ch, u'\u2554');
  EXPECT_EQ(cells[0].attr, 0x1F);  // bright white on blue
  EXPECT_EQ(cells[11].ch, u'\u2592');
  EXPECT_EQ(cells[12].ch, u'\u263A');
  EXPECT_EQ(cells[24 * 80 + 74].attr, 0xCE);  // the blink bit kept: a bright background in a console
  EXPECT_EQ(cells[80].ch, u' ');
  EXPECT_EQ(cells[80].attr, 0x07);
}

// A run of rows, and a console smaller than the screen: only what fits.
TEST_F(ConsoleCellsTest, RowsAndColumnsThatFit) {
  std::vector<ConsoleCell> cells(3 * 10, ConsoleCell{u'?', 0xFFFF});
  ToConsoleCells(screen, 0, 3, 10, cells.data());
  EXPECT_EQ(cells[0].ch, u'\u2554');
  EXPECT_EQ(cells[9].ch, u'l');  // the row's 10th cell, then the next row
  EXPECT_EQ(cells[10].ch, u' ');
  EXPECT_EQ(cells[29].attr, 0x07);

  std::vector<ConsoleCell> last(2 * 80, ConsoleCell{u'?', 0xFFFF});
  ToConsoleCells(screen, 24, 2, 120, last.data());  // past the 25th row and the 80th column: clipped
  EXPECT_EQ(last[74].ch, u'b');
  EXPECT_EQ(last[79].ch, u's');
  EXPECT_EQ(last[80].ch, u'?');  // nothing written beyond the screen
}

}  // namespace
