/*
 * Exercises the screen model by calling its functions and reading the cells, cursor and dirty_rows
 * directly, with no terminal involved. The fixture starts a fresh colour screen for each test, and
 * most tests then set a 10x3 window in a different attribute, so that text landing outside the
 * window or in the wrong colour stands out. RowText and AttrAt take the same 1-based positions as
 * the code under test.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/window_state.h"

namespace crt {
namespace {

// The characters of a row, columns `from` to `to`.
std::string RowText(const TextScreen& s, int row, int from = 1, int to = kScreenCols) {
  std::string text;
  for (int col = from; col <= to; ++col) text += static_cast<char>(s.cells[row - 1][col - 1].ch);
  return text;
}

uint8_t AttrAt(const TextScreen& s, int row, int col) { return s.cells[row - 1][col - 1].attr; }

class TextScreenTest : public ::testing::Test {
 protected:
  // TextScreen gives its fields no initial values, so this must run before a test reads any of
  // them.
  void SetUp() override { StartTextScreen(s, false); }
  // A 10x3 text window at columns 11-20, rows 5-7, in 0x1E.
  void UseSmallWindow() {
    ASSERT_TRUE(SetTextWindow(s, ScreenRect{11, 5, 20, 7}));
    SetTextAttr(s, 0x1E);
  }
  TextScreen s;
};

TEST_F(TextScreenTest, StartsBlankWithTheWholeScreenAsWindow) {
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(RowText(s, row), std::string(kScreenCols, ' ')) << row;
    for (int col = 1; col <= kScreenCols; ++col) ASSERT_EQ(AttrAt(s, row, col), 0x07) << row << "," << col;
  }
  EXPECT_EQ(WindowStateOf(s), (WindowState{1, 1, 80, 25, 0x07, 1, 1, true}));
}

TEST(MapColorTest, ColourKeepsEveryAttributeMonochromeDropsTheColours) {
  struct Case {
    uint8_t attr, colour, mono;
  } cases[] = {
      {0x1F, 0x1F, 0x0F}, {0x07, 0x07, 0x07}, {0x17, 0x17, 0x07}, {0x9E, 0x9E, 0x8F},  // blink and bright stay
      {0x70, 0x70, 0x07},
  };
  TextScreen colour, mono;
  StartTextScreen(colour, false);
  StartTextScreen(mono, true);
  for (const Case& c : cases) {
    EXPECT_EQ(MapColor(colour, c.attr), c.colour) << std::hex << int(c.attr);
    EXPECT_EQ(MapColor(mono, c.attr), c.mono) << std::hex << int(c.attr);
  }
}

TEST_F(TextScreenTest, WriteAtPlaceLeavesWindowAndCursorAlone) {
  UseSmallWindow();
  // Ten characters from column 75: six fill row 2 and four open row 3, so 3,4 gets the new
  // attribute and 3,5 keeps the old one.
  WriteAtPlace(s, "Hits    : ", 2, 75, 0x1F);
  EXPECT_EQ(RowText(s, 2, 75, 80), "Hits  ");
  EXPECT_EQ(RowText(s, 3, 1, 4), "  : ");  // runs on as video memory does
  EXPECT_EQ(AttrAt(s, 3, 4), 0x1F);
  EXPECT_EQ(AttrAt(s, 3, 5), 0x07);
  EXPECT_EQ(s.cursor_row, 5);
  EXPECT_EQ(s.cursor_col, 11);

  WriteAtPlace(s, "END!!", 25, 78, 0x1F);  // stops at the end of the screen
  EXPECT_EQ(RowText(s, 25, 78, 80), "END");
}

TEST_F(TextScreenTest, SetTextWindowRefusesRectanglesOffTheScreen) {
  UseSmallWindow();
  // Each rectangle breaks one rule: left, top, right and bottom one past the screen's edge, then
  // left beyond right and top beyond bottom.
  ScreenRect refused[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25},
                          {1, 1, 80, 26}, {10, 1, 9, 25}, {1, 10, 80, 9}};
  for (const ScreenRect& r : refused) {
    EXPECT_FALSE(SetTextWindow(s, r)) << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
    EXPECT_EQ(s.window.left, 11);
    EXPECT_EQ(s.window.bottom, 7);
  }
  s.cursor_row = 6;
  ASSERT_TRUE(SetTextWindow(s, ScreenRect{1, 2, 80, 24}));
  EXPECT_EQ(s.cursor_row, 2);
  EXPECT_EQ(s.cursor_col, 1);
}

TEST_F(TextScreenTest, ClearFillsOnlyTheWindowAndTheFillCharGoesBackToBlank) {
  UseSmallWindow();
  SetFillChar(s, 177);
  ClearTextWindow(s);
  // Rows 4 and 8 and columns 10 and 21 lie just outside the window, so a fill one cell too wide on
  // any side is caught. The fill character 177 is 0xB1.
  for (int row = 4; row <= 8; ++row) {
    bool inside = row >= 5 && row <= 7;
    EXPECT_EQ(RowText(s, row, 10, 21), inside ? " " + std::string(10, '\xB1') + " " : std::string(12, ' ')) << row;
    EXPECT_EQ(AttrAt(s, row, 11), inside ? 0x1E : 0x07) << row;
    EXPECT_EQ(AttrAt(s, row, 21), 0x07) << row;
  }
  EXPECT_EQ(s.cursor_row, 5);
  EXPECT_EQ(s.cursor_col, 11);
  ClearTextWindow(s);
  EXPECT_EQ(RowText(s, 5, 11, 20), std::string(10, ' '));

  SetFillChar(s, 177);
  // An empty write draws nothing, so the blank checked below can come only from the reset of
  // fill_char.
  ConsoleWrite(s, "");
  ClearTextWindow(s);
  EXPECT_EQ(RowText(s, 5, 11, 20), std::string(10, ' ')) << "console output puts the blank back";
}

TEST_F(TextScreenTest, ConsoleControlCharacters) {
  UseSmallWindow();
  // After abc the cursor is in column 14. The backspace steps to 13 without erasing, X replaces c,
  // CR returns to 11 for Y, and the line feed drops to row 6 in column 12, where Z lands.
  ConsoleWrite(s, "abc\bX\rY\nZ");
  EXPECT_EQ(RowText(s, 5, 11, 20), "YbX       ");
  EXPECT_EQ(RowText(s, 6, 11, 20), " Z        ") << "line feed keeps the column";
  EXPECT_EQ(AttrAt(s, 6, 12), 0x1E);
  EXPECT_EQ(s.cursor_row, 6);
  EXPECT_EQ(s.cursor_col, 13);

  ConsoleWrite(s, "\r\b\b");
  EXPECT_EQ(s.cursor_col, 11) << "backspace stops at the left edge";
  ConsoleWrite(s, "\a\a");
  EXPECT_EQ(s.bells, 2u);
  EXPECT_EQ(RowText(s, 6, 11, 20), " Z        ");

  ConsoleWrite(s, std::string("\x01\xB1\x07", 2));  // every other byte is a glyph
  EXPECT_EQ(RowText(s, 6, 11, 12), "\x01\xB1");
}

TEST_F(TextScreenTest, ConsoleWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  UseSmallWindow();
  WriteAtPlace(s, "outside", 8, 11, 0x07);
  ConsoleWrite(s, "0123456789");
  EXPECT_EQ(s.cursor_row, 6) << "writing the last column moves to the next row";
  EXPECT_EQ(s.cursor_col, 11);
  // This starts on row 6: ten letters fill it, and K and L go to row 7. The line feed there
  // scrolls, so the digits are lost and the other rows move up one before "last" is written.
  ConsoleWrite(s, "ABCDEFGHIJKL\r\nlast");
  EXPECT_EQ(RowText(s, 5, 11, 20), "ABCDEFGHIJ");
  EXPECT_EQ(RowText(s, 6, 11, 20), "KL        ");
  EXPECT_EQ(RowText(s, 7, 11, 20), "last      ");
  EXPECT_EQ(s.cursor_row, 7);
  ConsoleWrite(s, "\n");
  EXPECT_EQ(RowText(s, 7, 11, 20), std::string(10, ' '));
  EXPECT_EQ(AttrAt(s, 7, 20), 0x1E) << "the new row is blank in the text attribute";
  EXPECT_EQ(RowText(s, 6, 11, 20), "last      ");
  EXPECT_EQ(RowText(s, 8, 11, 17), "outside");
  EXPECT_EQ(RowText(s, 5, 1, 10), std::string(10, ' '));
  EXPECT_EQ(RowText(s, 5, 21, 80), std::string(60, ' '));
}

TEST_F(TextScreenTest, MarksTheRowsItChanges) {
  s.dirty_rows = 0;
  WriteAtPlace(s, "x", 3, 80, 0x07);
  // The text ends exactly in column 80, so row 4 must stay unmarked.
  EXPECT_EQ(s.dirty_rows, 1u << 2);
  UseSmallWindow();
  s.dirty_rows = 0;
  // From row 5 the first two line feeds only move the cursor. The third scrolls and marks rows 5
  // to 7, which are bits 4 to 6, or 0x70.
  ConsoleWrite(s, "\r\n\r\n\r\n");  // one scroll of rows 5-7
  EXPECT_EQ(s.dirty_rows, 0x70u);
  s.dirty_rows = 0;
  ConsoleWrite(s, "\r\b");
  EXPECT_EQ(s.dirty_rows, 0u) << "cursor moves change no cell";
}

}  // namespace
}  // namespace crt
