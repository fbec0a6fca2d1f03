/*
 * Drives the progress screen on an in-memory text screen and compares it cell by cell with
 * expected rows, maps or earlier snapshots. The fixture starts the device without a terminal, then
 * a test builds the windows, changes the run state and has it shown. Tests that snapshot the
 * screen copy the cells they expect to change into the snapshot, so that one comparison proves the
 * rest untouched. Others put a console on top, to follow lines from the window to standard output
 * once the screen is closed.
 */
#include "run/progress_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text_screen.h"
#include "run/console_output.h"
#include "settings/date_time.h"
#include "support/fake_env.h"
#include "support/screen_map.h"
#include "support/window_state.h"

namespace {

using crt::ScreenCell;
using crt::ScreenCells;

// Every cell that differs from `want`, as "row,col: got/want" lines.
std::string CellDifferences(const crt::TextScreen& screen, const ScreenCells& want) {
  std::string report;
  int shown = 0;
  // Rows and columns count from 1, as on the screen, while the cell array counts from 0.
  for (int row = 1; row <= crt::kScreenRows; ++row) {
    for (int col = 1; col <= crt::kScreenCols; ++col) {
      const ScreenCell& got = screen.cells[row - 1][col - 1];
      const ScreenCell& w = want[row - 1][col - 1];
      if (got.ch == w.ch && got.attr == w.attr) continue;
      // Twenty differences are listed; the next one ends the report with dots, so a wholly wrong
      // screen stays readable.
      if (++shown > 20) return report + "...\n";
      char line[80];
      std::snprintf(line, sizeof line, "%d,%d: got %02X/%02X want %02X/%02X\n", row, col, got.ch, got.attr, w.ch,
                    w.attr);
      report += line;
    }
  }
  return report;
}

class ProgressScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(false); }
  void Start(bool monochrome) {
    // The pause between effect steps is counted instead of slept, and each must ask for 15
    // milliseconds.
    progress_.device().StartModelOnly(monochrome, [this](int millis) {
      EXPECT_EQ(millis, 15);
      ++pause_count;
    });
    // A test may call Start again after SetUp, so the count and both stamps are set anew.
    pause_count = 0;
    // DayNumberOf takes day, month, year. With time 0 this stamp shows as 01/01/80 00:00, the
    // start point the tests expect.
    run_.LastRun = RunStamp{DayNumberOf(1, 1, 80), 0};
    run_.LogStamp = run_.LastRun;
  }
  void Build() {
    progress_.BuildScreen();
    progress_.ShowStartPoint(run_);
  }
  void ShowProgress() { progress_.ShowProgress(run_); }
  std::string RowText(int row, int from, int to) const {
    std::string text;
    for (int col = from; col <= to; ++col) text += char(Screen.cells[row - 1][col - 1].ch);
    return text;
  }
  std::string Differences(const ScreenCells& want) const { return CellDifferences(Screen, want); }
  std::string TitleRow() { return RowText(1, 1, 80); }
  // The title given to the map is read from the screen itself, so this comparison does not pin its
  // wording.
  void ExpectScreenMap(uint8_t colour) {
    ScreenCells map;
    DrawScreenMap(map, colour, TitleRow(), kMapFirstStartPoint);
    EXPECT_EQ(Differences(map), "");
  }

  ProgressScreen progress_;
  // Bound to the screen inside progress_, so it must be declared after it: members are initialised
  // in order of declaration.
  crt::TextScreen& Screen = progress_.device().screen;
  RunState run_;
  int pause_count = 0;
};

TEST_F(ProgressScreenTest, ScreenMapAfterBuildAndStartPoint) {
  Build();
  EXPECT_EQ(RowText(1, 1, 9), " Zandrel ");
  EXPECT_EQ(Screen.cells[0][79].ch, ' ') << "the title holds at most 79 characters";
  ExpectScreenMap(0x1F);
}

TEST_F(ProgressScreenTest, MonochromeUsesBrightOnBlackAndKeepsTheShadows) {
  // SetUp has already started the device in colour; starting it again must come before Build,
  // which draws with the mapped colour.
  Start(true);
  Build();
  ExpectScreenMap(0x0F);
}

TEST_F(ProgressScreenTest, ConsoleOutputGoesToTheOutputWindow) {
  EXPECT_FALSE(progress_.IsBuilt());
  progress_.BuildScreen();
  EXPECT_TRUE(progress_.IsBuilt());
  EXPECT_EQ(WindowStateOf(Screen), (WindowState{4, 10, 75, 22, 0x1F, 10, 4, true}));
  // Three windows open, each pausing between its steps and so once less than it has steps.
  EXPECT_EQ(pause_count, 3 * (crt::kEffectSteps - 1)) << "each window grows in steps";
}

// The screen goes with the terminal's alternate screen: the lines shown in
// its output window are written again, as plain lines, ahead of the closing
// report, so they are still there to read after the run.
TEST_F(ProgressScreenTest, LinesShownAreWrittenAgainAfterTheScreen) {
  FakeProcess process;
  ConsoleOutput console(progress_, process);
  Build();
  console.WriteLine(" FOO.ZIP      [08] A nice file");
  console.WriteLine(" BAR.ZIP      [01] Another");
  EXPECT_EQ(process.out, "") << "shown in the window only";
  EXPECT_EQ(RowText(10, 4, 33), " FOO.ZIP      [08] A nice file");
  progress_.CloseScreen();
  // The first line written after the close brings the kept lines out ahead of itself.
  console.WriteLine("");
  console.WriteLine(" 2 Files Updated ....");
  EXPECT_EQ(process.out, " FOO.ZIP      [08] A nice file\n BAR.ZIP      [01] Another\n\n 2 Files Updated ....\n");
}

TEST_F(ProgressScreenTest, OnlyTheLastLinesShownAreKept) {
  FakeProcess process;
  ConsoleOutput console(progress_, process);
  Build();
  // Two lines more than are kept: L0 and L1 fall out, L2 is the oldest left, and the last is
  // numbered kKeptLines + 1.
  for (size_t i = 0; i < ConsoleOutput::kKeptLines + 2; ++i) console.WriteLine(" L" + std::to_string(i));
  progress_.CloseScreen();
  console.WriteLine("report");
  std::string first_kept = " L2\n";
  // Cuts the output after its first line end plus the length of the next expected line, so exactly
  // the first two lines are compared.
  EXPECT_EQ(process.out.substr(0, process.out.find('\n') + 1 + first_kept.size()),
            " (2 lines shown before these are not written again)\n" + first_kept);
  EXPECT_TRUE(process.out.ends_with(" L" + std::to_string(ConsoleOutput::kKeptLines + 1) + "\nreport\n"));
}

TEST_F(ProgressScreenTest, StatusFields) {
  Build();
  ScreenCells before;
  std::memcpy(before, Screen.cells, sizeof before);
  // The cases run in order on one screen, each over what the one before left, so a field not
  // redrawn when its value changed would show. Times are seconds of the day: 10 * 3600 + 5 * 60 is
  // 10:05, and 23:59:59 shows as 23:59. The line count 65535 + 1 wraps to 0, and a bad stamp
  // leaves its digits blank but keeps the separators.
  struct Case {
    uint16_t lines, targets, hits;
    RunStamp stamp;
    std::string row4, row5, row6;  // columns 7-69
  } cases[] = {
      {7,
       0,
       0,
       {DayNumberOf(16, 12, 26), 10 * 3600 + 5 * 60},
       "Analysing Logfile from      01/01/80 00:00      Targets :     0",
       "Current LogFile date/Time : 12/16/26 10:05      Hits    :     0",
       "Analysing Logfile Line    :     7                              "},
      {65535,
       12,
       3,
       {DayNumberOf(16, 12, 26), 10 * 3600 + 5 * 60},
       "Analysing Logfile from      01/01/80 00:00      Targets :    12",
       "Current LogFile date/Time : 12/16/26 10:05      Hits    :     3",
       "Analysing Logfile Line    : 65535                              "},
      {65535,
       12,
       12,
       {DayNumberOf(16, 12, 26), 10 * 3600 + 5 * 60},  // one field changes alone
       "Analysing Logfile from      01/01/80 00:00      Targets :    12",
       "Current LogFile date/Time : 12/16/26 10:05      Hits    :    12",
       "Analysing Logfile Line    : 65535                              "},
      {uint16_t(65535 + 1),
       12,
       4,
       {DayNumberOf(31, 12, 99), 23 * 3600 + 59 * 60 + 59},
       "Analysing Logfile from      01/01/80 00:00      Targets :    12",
       "Current LogFile date/Time : 12/31/99 23:59      Hits    :     4",
       "Analysing Logfile Line    :     0                              "},
      {1,
       65535,
       4,
       {BadDate, BadTime},
       "Analysing Logfile from      01/01/80 00:00      Targets : 65535",
       "Current LogFile date/Time :   /  /     :        Hits    :     4",
       "Analysing Logfile Line    :     1                              "},
  };
  for (const Case& c : cases) {
    run_.LineCount = c.lines;
    run_.TargetCount = c.targets;
    run_.HitCount = c.hits;
    run_.LogStamp = c.stamp;
    ShowProgress();
    // Columns 7 to 69 are 63 cells: the left field, a gap, and the right field from column 55, a
    // label of ten characters and a count of five.
    EXPECT_EQ(RowText(4, 7, 69), c.row4) << c.lines;
    EXPECT_EQ(RowText(5, 7, 69), c.row5) << c.lines;
    EXPECT_EQ(RowText(6, 7, 69), c.row6) << c.lines;
    for (int row = 4; row <= 6; ++row) EXPECT_EQ(Screen.cells[row - 1][6].attr, 0x1F);
  }
  // Nothing but those fields changed.
  std::memcpy(&before[3][6], &Screen.cells[3][6], 63 * sizeof(ScreenCell));
  std::memcpy(&before[4][6], &Screen.cells[4][6], 63 * sizeof(ScreenCell));
  std::memcpy(&before[5][6], &Screen.cells[5][6], 63 * sizeof(ScreenCell));
  // The snapshot now holds the new cells of rows 4 to 6, columns 7 to 69, so a difference left
  // over lies outside the fields.
  EXPECT_EQ(Differences(before), "");
  // Writing fields must leave the cursor at the output window's first cell, where the next raised
  // line goes.
  EXPECT_EQ(Screen.cursor_row, 10);
  EXPECT_EQ(Screen.cursor_col, 4);
}

TEST_F(ProgressScreenTest, BeforeTheFirstLineOnlyTheStartPointShows) {
  Build();
  EXPECT_EQ(RowText(4, 5, 74), "  Analysing Logfile from      01/01/80 00:00" + std::string(26, ' '));
  // The labels of the live fields are drawn with the first values, so rows 5 and 6 are still
  // blank.
  EXPECT_EQ(RowText(5, 4, 75), std::string(72, ' '));
  EXPECT_EQ(RowText(6, 4, 75), std::string(72, ' '));
  // The counts are zero and the stamp is the start point's, yet all fields must appear, since none
  // has been drawn.
  ShowProgress();
  EXPECT_EQ(RowText(4, 55, 69), "Targets :     0");
  EXPECT_EQ(RowText(5, 55, 69), "Hits    :     0");
  EXPECT_EQ(RowText(6, 35, 39), "    0");
}

TEST_F(ProgressScreenTest, ThirteenLinesScrollTheFirstOut) {
  Build();
  ShowProgress();
  ScreenCells before;
  std::memcpy(before, Screen.cells, sizeof before);
  for (int i = 1; i <= 13; ++i) progress_.WriteLine(" line " + std::to_string(i));
  for (int i = 2; i <= 13; ++i) {
    std::string want = " line " + std::to_string(i);
    EXPECT_EQ(RowText(8 + i, 4, 75), want + std::string(72 - want.size(), ' ')) << i;
  }
  EXPECT_EQ(RowText(22, 4, 75), std::string(72, ' '));
  EXPECT_EQ(Screen.cells[21][74].attr, 0x1F);
  EXPECT_EQ(Screen.cursor_row, 22);
  EXPECT_EQ(Screen.cursor_col, 4);
  // Title, backdrop, shadows and the status window are untouched.
  for (int row = 10; row <= 22; ++row) {
    // Columns 4 to 75 of the output window, 72 cells, are taken as they are now, leaving the
    // comparison to cover what surrounds them.
    std::memcpy(&before[row - 1][3], &Screen.cells[row - 1][3], 72 * sizeof(ScreenCell));
  }
  EXPECT_EQ(Differences(before), "");
}

TEST_F(ProgressScreenTest, ALineOfSeventyOneCharactersFitsOneRow) {
  Build();
  // 71 characters fill columns 4 to 74 of the 72-column window, so the line end must not leave an
  // empty row before the next line.
  std::string line = " " + std::string(70, 'X');
  progress_.WriteLine(line);
  progress_.WriteLine(" next");
  EXPECT_EQ(RowText(10, 4, 75), line + " ");
  EXPECT_EQ(RowText(11, 4, 8), " next");
  EXPECT_EQ(Screen.cursor_row, 12);
}

TEST_F(ProgressScreenTest, CloseScreenGivesBackEverything) {
  // Something on the screen before, in a window of its own.
  crt::WriteAtPlace(Screen, "C:\\BBS> zandrel", 24, 1, 0x07);
  crt::SetTextWindow(Screen, crt::ScreenRect{1, 1, 80, 25});
  crt::SetTextAttr(Screen, 0x0A);
  // Two line ends bring the cursor to row 3, and the eight characters of the prompt to column 9,
  // the place expected back at the end.
  crt::ConsoleWrite(Screen, "\r\n\r\nprompt> ");
  Screen.cursor_visible = false;
  // Copies the whole screen, so the cells can be compared after the windows have covered them.
  crt::TextScreen before = Screen;

  Build();
  run_.LineCount = 3;
  ShowProgress();
  // Fifteen lines overfill the 13 rows, so the window has scrolled before it closes.
  for (int i = 0; i < 15; ++i) progress_.WriteLine(" FILE.ZIP [01] A file");
  // Drops the pauses of the opening, so that only those of the closing are counted.
  pause_count = 0;
  progress_.CloseScreen();

  EXPECT_FALSE(progress_.IsBuilt());
  EXPECT_EQ(pause_count, 3 * (crt::kEffectSteps - 1)) << "each window shrinks away";
  EXPECT_EQ(Differences(before.cells), "");
  // The text window, colour, cursor place and hidden cursor must come back too, which comparing
  // cells alone would not show.
  EXPECT_EQ(WindowStateOf(Screen), (WindowState{1, 1, 80, 25, 0x0A, 3, 9, false}));
  ShowProgress();  // closed: draws nothing
  EXPECT_EQ(Differences(before.cells), "");
}

}  // namespace
