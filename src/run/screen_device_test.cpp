/*
 * Checks the choice of terminal by a table in which each refused row breaks one condition alone,
 * so a failure points at its cause; 24 rows and 79 columns each fall one short of the limit.
 */
#include "run/screen_device.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalSuitsScreenTest, Cases) {
  struct Case {
    bool is_terminal;
    const char* term;
    int rows, cols;
    bool suits;
  } cases[] = {
      {true, "xterm", 25, 80, true},  {true, "screen", 50, 132, true}, {false, "xterm", 25, 80, false},
      {true, nullptr, 25, 80, false}, {true, "", 25, 80, false},       {true, "dumb", 25, 80, false},
      {true, "xterm", 24, 80, false}, {true, "xterm", 25, 79, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalSuitsScreen(c.is_terminal, c.term, c.rows, c.cols), c.suits)
        << c.is_terminal << " " << (c.term ? c.term : "(unset)") << " " << c.rows << "x" << c.cols;
  }
}

}  // namespace
