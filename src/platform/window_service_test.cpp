/*
 * Exercises the window service against an in-memory text screen filled with a known pattern. The
 * fixture hands the service a pause callback that copies the screen instead of waiting, so the
 * frames of the growing and shrinking effect can be examined one by one. Expectations are mostly
 * differences: a copy of the screen is taken before a window is displayed, and later cells are
 * compared with it. A window has to be made before it can be displayed.
 */
#include "platform/window_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/window_state.h"

namespace crt {
namespace {

// The pauses of the growing effect, with the screen as each one found it.
struct Recorded {
  int millis;
  ScreenCells cells;
};
bool SameCells(const ScreenCells& a, const ScreenCells& b) { return std::memcmp(a, b, sizeof(ScreenCells)) == 0; }

// The smallest rectangle holding every cell that differs between two screens.
ScreenRect Changed(const ScreenCells& before, const ScreenCells& after) {
  // Starts inside out, so the first differing cell sets all four edges. For two equal screens it
  // comes back that way, with left greater than right.
  ScreenRect r{kScreenCols + 1, kScreenRows + 1, 0, 0};
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const ScreenCell& a = before[row - 1][col - 1];
      const ScreenCell& b = after[row - 1][col - 1];
      if (a.ch == b.ch && a.attr == b.attr) continue;
      r = ScreenRect{std::min(r.left, col), std::min(r.top, row), std::max(r.right, col), std::max(r.bottom, row)};
    }
  }
  return r;
}

// A patterned screen, so that restored and recoloured cells can be told
// from blanks.
void StartPatterned(TextScreen& s) {
  StartTextScreen(s, false);
  for (int row = 1; row <= kScreenRows; ++row) {
    // The letter depends on the column alone, 'b' in column 1 and 'a' in column 26. No cell holds
    // a blank, so a window's blanks show up as changes wherever they are drawn.
    for (int col = 1; col <= kScreenCols; ++col) s.cells[row - 1][col - 1] = ScreenCell{uint8_t('a' + col % 26), 0x02};
  }
}

class WindowServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartPatterned(s);
    // The callback captures the fixture and reads s at the moment of the pause. An array member
    // cannot be initialised from another array, so the record is pushed with empty cells and
    // filled by memcpy.
    StartWindowService(w, [this](int millis) {
      pauses.push_back(Recorded{millis, {}});
      std::memcpy(pauses.back().cells, s.cells, sizeof(ScreenCells));
    });
  }
  WindowRef Show(const ScreenRect& rect, uint8_t attr) {
    WindowRef ref = nullptr;
    EXPECT_TRUE(MakeWindow(w, ref, rect, attr));
    EXPECT_TRUE(DisplayWindow(w, s, ref));
    return ref;
  }
  TextScreen s;
  WindowService w;
  std::vector<Recorded> pauses;
};

TEST_F(WindowServiceTest, DisplayDrawsBlanksAndRecoloursTheShadowBands) {
  TextScreen before = s;
  Show(ScreenRect{4, 10, 75, 22}, 0x1F);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const ScreenCell& cell = s.cells[row - 1][col - 1];
      const ScreenCell& old = before.cells[row - 1][col - 1];
      bool inside = col >= 4 && col <= 75 && row >= 10 && row <= 22;
      // The shadow lies two columns right and one row down: for columns 4 to 75 and rows 10 to 22
      // it is columns 76 and 77 from row 11, and row 23 from column 6. Its cells keep their
      // characters and change attribute alone.
      bool shadow = (col >= 76 && col <= 77 && row >= 11 && row <= 22) || (row == 23 && col >= 6 && col <= 77);
      if (inside) {
        ASSERT_EQ(cell.ch, ' ') << row << "," << col;
        ASSERT_EQ(cell.attr, 0x1F) << row << "," << col;
      } else {
        ASSERT_EQ(cell.ch, old.ch) << row << "," << col;
        ASSERT_EQ(cell.attr, shadow ? kShadowAttr : old.attr) << row << "," << col;
      }
    }
  }
  // After the four edges and the attribute come the cursor's row and column, here the window's top
  // left corner, and its visibility.
  EXPECT_EQ(WindowStateOf(s), (WindowState{4, 10, 75, 22, 0x1F, 10, 4, true}));
}

TEST_F(WindowServiceTest, NoShadowWhereItWouldLeaveTheScreen) {
  // The shadow needs two free columns on the right and one free row below. A right edge of 78 ends
  // it at column 80 and passes, 79 would need column 81; a bottom edge of 24 passes and 25 does
  // not.
  struct Case {
    ScreenRect rect;
    bool shadowed;
  } cases[] = {
      {{1, 1, 80, 25}, false},  {{4, 3, 79, 7}, false},  {{4, 3, 78, 7}, true},
      {{4, 20, 70, 25}, false}, {{4, 20, 70, 24}, true},
  };
  for (const Case& c : cases) {
    StartPatterned(s);
    StartWindowService(w, nullptr);
    TextScreen before = s;
    Show(c.rect, 0x1F);
    ScreenRect changed = Changed(before.cells, s.cells);
    bool grew_past = changed.right > c.rect.right || changed.bottom > c.rect.bottom;
    EXPECT_EQ(grew_past, c.shadowed) << c.rect.left << "," << c.rect.top << "-" << c.rect.right << "," << c.rect.bottom;
  }
}

// Every step is a rectangle centred on the window, each holding the one
// before, 15 ms apart, the last the window itself.
TEST_F(WindowServiceTest, GrowsInCentredStepsFifteenMillisecondsApart) {
  TextScreen before = s;
  ScreenRect rect{4, 3, 75, 7};
  Show(rect, 0x1F);
  // No pause follows the last step, so the complete window is on no recorded screen.
  ASSERT_EQ(pauses.size(), size_t{kEffectSteps - 1});
  // An empty rectangle about the centre of columns 4 to 75 and rows 3 to 7. The first step must
  // therefore have its left edge at 40 or less and its right edge at 39 or more.
  ScreenRect last{40, 5, 39, 4};
  for (const Recorded& p : pauses) {
    EXPECT_EQ(p.millis, 15);
    ScreenRect step = Changed(before.cells, p.cells);
    EXPECT_LE(step.left, last.left);
    EXPECT_GE(step.right, last.right);
    EXPECT_LE(step.top, last.top);
    EXPECT_GE(step.bottom, last.bottom);
    // The two margins may differ by one, since an odd number of uncovered columns cannot be halved
    // evenly.
    EXPECT_LE(std::abs((step.left - rect.left) - (rect.right - step.right)), 1) << "centred";
    EXPECT_LE(std::abs((step.top - rect.top) - (rect.bottom - step.bottom)), 1) << "centred";
    EXPECT_FALSE(step.left == rect.left && step.right == rect.right && step.top == rect.top &&
                 step.bottom == rect.bottom);
    last = step;
  }
}

TEST_F(WindowServiceTest, EraseGivesBackCellsWindowAttributeAndCursor) {
  SetTextWindow(s, ScreenRect{2, 2, 30, 12});
  SetTextAttr(s, 0x4E);
  ConsoleWrite(s, "xy");
  s.cursor_visible = false;
  TextScreen before = s;

  WindowRef lower = Show(ScreenRect{4, 3, 75, 7}, 0x1F);
  WindowRef upper = Show(ScreenRect{10, 5, 60, 20}, 0x70);
  ConsoleWrite(s, "written inside\r\n");
  pauses.clear();

  EXPECT_EQ(EraseTopWindow(w, s), upper);
  EXPECT_EQ(pauses.size(), size_t{kEffectSteps - 1}) << "the effect runs backwards";
  EXPECT_EQ(s.window.left, 4) << "the text window of the window below";
  EXPECT_EQ(s.text_attr, 0x1F);
  EXPECT_EQ(EraseTopWindow(w, s), lower);
  EXPECT_EQ(EraseTopWindow(w, s), nullptr);

  EXPECT_TRUE(SameCells(s.cells, before.cells));
  EXPECT_EQ(WindowStateOf(s), (WindowState{2, 2, 30, 12, 0x4E, 2, 4, false}));
}

TEST_F(WindowServiceTest, ShrinkingShowsTheCellsBeneathAroundEverSmallerRectangles) {
  TextScreen before = s;
  ScreenRect rect{4, 10, 75, 22};
  Show(rect, 0x1F);
  pauses.clear();
  EraseTopWindow(w, s);
  ASSERT_FALSE(pauses.empty());
  int last_width = rect.right - rect.left + 1;
  for (const Recorded& p : pauses) {
    ScreenRect step = Changed(before.cells, p.cells);
    EXPECT_LT(step.right - step.left + 1, last_width);
    last_width = step.right - step.left + 1;
    EXPECT_EQ(p.cells[rect.top - 1][rect.left - 1].attr, 0x02) << "the corner is back already";
  }
}

TEST_F(WindowServiceTest, WithoutTheEffectThereAreNoPauses) {
  w.growing = false;
  TextScreen before = s;
  Show(ScreenRect{4, 3, 75, 7}, 0x1F);
  EXPECT_EQ(s.cells[2][3].attr, 0x1F);
  EraseTopWindow(w, s);
  EXPECT_TRUE(pauses.empty());
  EXPECT_TRUE(SameCells(s.cells, before.cells));
}

TEST_F(WindowServiceTest, MakeReleaseAndNone) {
  WindowRef refs[kMaxWindows];
  for (WindowRef& r : refs) EXPECT_TRUE(MakeWindow(w, r, ScreenRect{1, 1, 10, 10}, 0x1F));
  // Starts as a valid reference, so that finding it null afterwards shows the failed call cleared
  // it.
  WindowRef extra = refs[0];
  EXPECT_FALSE(MakeWindow(w, extra, ScreenRect{1, 1, 10, 10}, 0x1F));
  EXPECT_EQ(extra, nullptr) << "no room leaves the reference none";
  EXPECT_FALSE(DisplayWindow(w, s, extra));

  ReleaseWindow(refs[3]);
  EXPECT_EQ(refs[3], nullptr);
  EXPECT_TRUE(MakeWindow(w, extra, ScreenRect{1, 1, 10, 10}, 0x1F));
  ReleaseWindow(refs[3]);  // none: nothing happens

  WindowRef off = nullptr;
  EXPECT_FALSE(MakeWindow(w, off, ScreenRect{1, 1, 81, 25}, 0x1F));
  EXPECT_EQ(off, nullptr);

  ASSERT_TRUE(DisplayWindow(w, s, refs[0]));
  EXPECT_FALSE(DisplayWindow(w, s, refs[0])) << "already displayed";
  // ReleaseWindow nulls the reference it is given when it frees a window, so a copy is passed and
  // must come back unchanged.
  WindowRef shown = refs[0];
  ReleaseWindow(shown);
  EXPECT_EQ(shown, refs[0]) << "a displayed window is kept";
}

}  // namespace
}  // namespace crt
