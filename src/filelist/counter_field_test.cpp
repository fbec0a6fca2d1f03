#include "filelist/counter_field.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Joined(const BumpedLine& b) {
  return std::string(b.name_column.View()) + std::string(b.counter.View()) + " " + std::string(b.description.View());
}

class BumpCounterTest : public ::testing::Test {
 protected:
  bool Bump(const std::string& line, BumpedLine& bumped) {
    return BumpCounter(counter_template_, ShortText(line), bumped);
  }
  ShortText counter_template_;
};

TEST_F(BumpCounterTest, RebuildsLines) {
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
      // Lines that do not fill the name column get the counter after what is there.
      {"FOO.ZIP", "[00]", "FOO.ZIP[01] "},
      {"LONGFILENAME.ZIP [07] x", "[00]", "LONGFILENAME.[01] ZIP [07] x"},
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

TEST_F(BumpCounterTest, WideTemplateFillsWithZeros) {
  std::string wide = "[" + std::string(253, '0') + "]";
  counter_template_ = ShortText(wide);
  BumpedLine bumped;
  ASSERT_TRUE(Bump("FOO.ZIP      x", bumped));
  EXPECT_EQ(std::string(bumped.counter.View()), "[" + std::string(252, '0') + "1]");
  EXPECT_EQ(std::string(bumped.description.View()), "x");
}

}  // namespace
