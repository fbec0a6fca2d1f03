#include "filelist/counter_field.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Joined(const BumpedLine& b) {
  return std::string(b.name_column.View()) + std::string(b.counter.View()) + " " + b.description;
}

class BumpCounterTest : public ::testing::Test {
 protected:
  bool Bump(const std::string& line, BumpedLine& bumped) {
    return BumpCounter(counter_template_, ShortText(line), bumped);
  }
  ShortText counter_template_;
};

// Lines laid out in the name column: the name ends by column 12, blanks fill
// the column to 13, and the counter is read from column 14 on. Their results
// are what they always were.
TEST_F(BumpCounterTest, RebuildsLinesInTheNameColumn) {
  struct Case {
    std::string line, counter_template, want;
  } cases[] = {
      {"FOO.ZIP      [07] A nice file", "[00]", "FOO.ZIP      [08] A nice file"},
      {"FOO.ZIP      A nice file", "[00]", "FOO.ZIP      [01] A nice file"},
      {"FOO.ZIP      [99] A nice file", "[00]", "FOO.ZIP      [100] A nice file"},
      {"FOO.ZIP      [7] A nice file", "[00]", "FOO.ZIP      [08] A nice file"},
      {"FOO.ZIP      [007] A nice file", "[00]", "FOO.ZIP      [08] A nice file"},
      {"FOO.ZIP        [07]    A nice file", "[00]", "FOO.ZIP      [08] A nice file"},
      {"FOO.ZIP      [07]A nice file", "[00]", "FOO.ZIP      [08] A nice file"},
      {"FOO.ZIP      [ 7 ] A nice file", "[00]", "FOO.ZIP      [08] A nice file"},
      {"FOO.ZIP      [07]", "[00]", "FOO.ZIP      [08] "},
      {"FOO.ZIP      ", "[00]", "FOO.ZIP      [01] "},
      {"FOO.ZIP      (07) A nice file", "[00]", "FOO.ZIP      [01] (07) A nice file"},
      {"FOO.ZIP      A nice file", "(000)", "FOO.ZIP      (001) A nice file"},
      {"FOO.ZIP      [9] A nice file", "[0]", "FOO.ZIP      [10] A nice file"},
      {"FOO.ZIP      [5] A nice file", "[]", "FOO.ZIP      [6] A nice file"},
      {"FOO.ZIP      [32766] A nice file", "[00]", "FOO.ZIP      [32767] A nice file"},
      // Counters are raised in 32 bits.
      {"FOO.ZIP      [32767] A nice file", "[00]", "FOO.ZIP      [32768] A nice file"},
      {"FOO.ZIP      [40000] A nice file", "[00]", "FOO.ZIP      [40001] A nice file"},
      {"FOO.ZIP      [2147483646] x", "[00]", "FOO.ZIP      [2147483647] x"},
      {"FOO.ZIP      [-5] x", "[00]", "FOO.ZIP      [-4] x"},
      {"FOO.ZIP      [$1F] x", "[00]", "FOO.ZIP      [32] x"},
      {"   FOO.ZIP   [07] x", "[00]", "   FOO.ZIP   [08] x"},
      {"FOO.ZIP      [07][08] x", "[00]", "FOO.ZIP      [08] [08] x"},
      {"FOO.ZIP      [07]\tx", "[00]", "FOO.ZIP      [08] \tx"},  // a tab is description text
      // A 12-character 8.3 name leaves one blank in the column.
      {"ABCDEFGH.ZIP [07] x", "[00]", "ABCDEFGH.ZIP [08] x"},
      {"ABCDEFGH.ZIP x", "[00]", "ABCDEFGH.ZIP [01] x"},
      {"ABCDEFGH.ZIP", "[00]", "ABCDEFGH.ZIP [01] "},
      // The template's number is where a fresh counter starts.
      {"FOO.ZIP      x", "[41]", "FOO.ZIP      [42] x"},
      {"FOO.ZIP      x", "<0000>", "FOO.ZIP      <0001> x"},
  };
  for (const auto& c : cases) {
    counter_template_ = ShortText(c.counter_template);
    BumpedLine bumped;
    ASSERT_TRUE(Bump(c.line, bumped)) << "'" << c.line << "' with " << c.counter_template;
    EXPECT_EQ(Joined(bumped), c.want) << "'" << c.line << "' with " << c.counter_template;
  }
}

// Lines as boards and editors write them beside the layout: the counter goes
// after the whole name, filled to 13 columns or one blank behind a longer
// name, and before the description; never inside either. `was` is what the
// counter placed after column 13 made of each.
TEST_F(BumpCounterTest, RebuildsLinesOffTheNameColumn) {
  counter_template_ = ShortText("[00]");
  struct Case {
    std::string line, want, was;
  } cases[] = {
      {"ONE.ZIP [07] one", "ONE.ZIP      [08] one", "ONE.ZIP [07] [01] one"},
      {"TWO.ZIP     [07] x", "TWO.ZIP      [08] x", "TWO.ZIP     [[01] 07] x"},
      {"FIVE.ZIP Five without counter", "FIVE.ZIP     [01] Five without counter", "FIVE.ZIP Five[01] without counter"},
      {"LONGFILENAME2024.ZIP [05]", "LONGFILENAME2024.ZIP [06] ", "LONGFILENAME2[01] 024.ZIP [05]"},
      {"LONGFILENAME2024.ZIP [05] x", "LONGFILENAME2024.ZIP [06] x", "LONGFILENAME2[01] 024.ZIP [05] x"},
      {"LINUX-1.2.13.TAR.GZ [04] kernel sources", "LINUX-1.2.13.TAR.GZ [05] kernel sources",
       "LINUX-1.2.13.[01] TAR.GZ [04] kernel sources"},
      {"FOO.ZIP", "FOO.ZIP      [01] ", "FOO.ZIP[01] "},
      {"FOO.ZIP   ", "FOO.ZIP      [01] ", "FOO.ZIP   [01] "},
      {"TAB.ZIP\t[03] tabbed", "TAB.ZIP      [04] tabbed", "TAB.ZIP\t[03] [01] tabbed"},
      {"TAB.ZIP\t\t Tabbed, no counter", "TAB.ZIP      [01] Tabbed, no counter", "TAB.ZIP\t\t Tab[01] bed, no counter"},
      // Names of 13 and 14 characters: one blank, then the counter.
      {"ABCDEFGHI.ZIP [07] x", "ABCDEFGHI.ZIP [08] x", "ABCDEFGHI.ZIP[08] x"},
      {"ABCDEFGHI.ZIP      [07] x", "ABCDEFGHI.ZIP [08] x", "ABCDEFGHI.ZIP[08] x"},
      {"ABCDEFGHI.ZIP", "ABCDEFGHI.ZIP [01] ", "ABCDEFGHI.ZIP[01] "},
      {"ABCDEFGHIJ.ZIP [07] x", "ABCDEFGHIJ.ZIP [08] x", "ABCDEFGHIJ.ZI[01] P [07] x"},
      {"ABCDEFGHIJ.ZIP\t[07] x", "ABCDEFGHIJ.ZIP [08] x", "ABCDEFGHIJ.ZI[01] P\t[07] x"},
      {"ABCDEFGHIJ.ZIP", "ABCDEFGHIJ.ZIP [01] ", "ABCDEFGHIJ.ZI[01] P"},
      // Blanks in front of the name stay in front of it.
      {"   INDENT.ZIP  [05] x", "   INDENT.ZIP [06] x", "   INDENT.ZIP[06] x"},
      {"  FOO.ZIP [05] x", "  FOO.ZIP    [06] x", "  FOO.ZIP [05[01] ] x"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(InNameColumn(c.line)) << "'" << c.line << "'";
    BumpedLine bumped;
    ASSERT_TRUE(Bump(c.line, bumped)) << "'" << c.line << "'";
    EXPECT_EQ(Joined(bumped), c.want) << "'" << c.line << "', which became '" << c.was << "'";
  }
}

TEST(InNameColumnTest, TellsTheLayout) {
  struct Case {
    std::string line;
    bool in_column;
  } cases[] = {
      {"FOO.ZIP      [07] x", true},
      {"FOO.ZIP      ", true},
      {"ABCDEFGH.ZIP [07]", true},
      {"   FOO.ZIP   [07] x", true},
      {"             [07]", false},
      {"FOO.ZIP     [07]", false},
      {"FOO.ZIP", false},
      {"FOO.ZIP\t     [07]", false},
      {"ABCDEFGHI.ZIP [07]", false},
      {"FOO.ZIP      \t[07]", true},  // the tab is past the column: description text
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(InNameColumn(c.line), c.in_column) << "'" << c.line << "'";
}

TEST_F(BumpCounterTest, FailsWithoutANumber) {
  struct Case {
    std::string line, counter_template;
  } cases[] = {
      {"FOO.ZIP      A nice file", "[]"},           // empty number text
      {"FOO.ZIP      [Shareware] A game", "[00]"},  // not a number
      {"FOO.ZIP      [12 A nice file", "[00]"},     // no closing character
      {"FOO.ZIP      [] x", "[00]"},
      {"FOO.ZIP      A nice file", "[AB]"},
      {"FOO.ZIP      A nice file", "["},
      {"FOO.ZIP      [07] x", ""},  // an empty template finds no counter
      {"FOO.ZIP      ", ""},
      {"FOO.ZIP      [2147483647] x", "[00]"},  // one more would not fit
      {"FOO.ZIP      [2147483648] x", "[00]"},
      {std::string(255, 'N'), "[00]"},  // a name that may go on past the 255 characters read
  };
  for (const auto& c : cases) {
    counter_template_ = ShortText(c.counter_template);
    BumpedLine bumped;
    EXPECT_FALSE(Bump(c.line, bumped)) << "'" << c.line << "' with '" << c.counter_template << "'";
  }
}

// A line of 255 characters grows when a counter is put in; no character of its
// description may be lost.
TEST_F(BumpCounterTest, FullLineKeepsItsWholeDescription) {
  counter_template_ = ShortText("[00]");
  std::string description(242, 'd');
  description.back() = 'E';
  std::string line = "FOO.ZIP      " + description;
  ASSERT_EQ(line.size(), 255u);
  BumpedLine bumped;
  ASSERT_TRUE(Bump(line, bumped));
  EXPECT_EQ(Joined(bumped), "FOO.ZIP      [01] " + description);
  EXPECT_EQ(std::string(BumpedLineHead(bumped, 70).View()), ("FOO.ZIP      [01] " + description).substr(0, 70));
}

// The longest name a log line can send, 254 characters, still gets its blank.
TEST_F(BumpCounterTest, LongestNameKeepsItsBlank) {
  counter_template_ = ShortText("[00]");
  std::string name(254, 'N');
  BumpedLine bumped;
  ASSERT_TRUE(Bump(name, bumped));
  EXPECT_EQ(Joined(bumped), name + " [01] ");
}

TEST_F(BumpCounterTest, WideTemplateFillsWithZeros) {
  std::string wide = "[" + std::string(253, '0') + "]";
  counter_template_ = ShortText(wide);
  BumpedLine bumped;
  ASSERT_TRUE(Bump("FOO.ZIP      x", bumped));
  EXPECT_EQ(std::string(bumped.counter.View()), "[" + std::string(252, '0') + "1]");
  EXPECT_EQ(bumped.description, "x");
}

// A template whose closing character also stands inside it leaves what
// follows that character in front of the description; on a full line the
// two together pass 255 characters, and none of the line is cut.
TEST_F(BumpCounterTest, NothingOfAFullLineIsCutByTheTemplatesInside) {
  counter_template_ = ShortText("[0]xx]");
  const std::string description(253, 'd');
  BumpedLine bumped;
  ASSERT_TRUE(Bump("F " + description, bumped));
  EXPECT_EQ(Joined(bumped), "F            [0001] xx]" + description);
}

// A line raised again while its batch waits is raised from what the first
// raise built: it must come out as raising the raised line would, whatever
// the line's layout, and with the same parts.
TEST_F(BumpCounterTest, RaisingAgainIsRaisingTheRaisedLine) {
  const std::string lines[] = {
      "FOO.ZIP      [07] A nice file",
      "FOO.ZIP      A nice file",
      "FOO.ZIP      [98] x",
      "FOO.ZIP",
      "ONE.ZIP [07] one",
      "LONGFILENAME2024.ZIP [05] x",
      "TAB.ZIP\t[03] x",
      "   INDENT.ZIP  [05] blanks",
      "ABCDEFGHI.ZIP [07] x",
      "FOO.ZIP      [07]\tx",
      "FOO.ZIP      (07) other kind",
  };
  for (const char* counter_template : {"[00]", "[]", "(000)"}) {
    counter_template_ = ShortText(counter_template);
    for (const std::string& line : lines) {
      SCOPED_TRACE(line + " with " + counter_template);
      BumpedLine once, again, from_text;
      if (!Bump(line, once)) continue;
      again = once;
      ASSERT_TRUE(BumpAgain(counter_template_, again));
      ASSERT_TRUE(Bump(BumpedLineText(once), from_text));
      EXPECT_EQ(Joined(again), Joined(from_text));
      EXPECT_EQ(again.value, from_text.value);
      EXPECT_EQ(BumpedLineText(again), Joined(again));
    }
  }
}

}  // namespace
