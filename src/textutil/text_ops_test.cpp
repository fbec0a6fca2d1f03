/*
 * Checks the text, number and path operations against tables of inputs and expected results. The
 * loop over a table names the failing row in its message, so a new case needs only a new row.
 * Results pass through S to become std::string, which compares with literals. Full-length cases
 * use 255 characters, the most a ShortText keeps.
 */
#include "textutil/text_ops.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string S(const ShortText& t) { return std::string(t.View()); }

TEST(NthWordTest, Cases) {
  struct Case {
    int n;
    std::string text, want;
  } cases[] = {
      {1, "  FOO.ZIP   12", "FOO.ZIP"},
      {2, "  FOO.ZIP   12", "12"},
      {3, "  FOO.ZIP   12", ""},
      {0, "FOO BAR", ""},
      {1, "     ", ""},
      {1, "", ""},
      {2, "a\tb c", "c"},  // a tab is part of a word
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S(NthWord(c.n, ShortText(c.text), kBlankOnly)), c.want) << c.n << " of '" << c.text << "'";
  }
}

// A word that reaches position 255 has no delimiter behind it, so the end of the text must close
// it. "KEY " takes 4 characters and the 251 Ys fill the rest.
TEST(NthWordTest, FullLengthTexts) {
  std::string full(255, 'X');
  EXPECT_EQ(S(NthWord(1, ShortText(full), kBlankOnly)), full);
  std::string tail(251, 'Y');
  EXPECT_EQ(S(NthWord(2, ShortText("KEY " + tail), kBlankOnly)), tail);
}

TEST(UpperTest, Chars) {
  EXPECT_EQ(S(UpperText(ShortText("files.bbs"))), "FILES.BBS");
  // Rows stand just outside each range: 0x60 and 0x7B around a to z, 0x80 and 0xA8 around the
  // table's 0x81 to 0xA7. 0x9B and 0x9F lie inside the table yet map to themselves.
  struct Case {
    unsigned char in, out;
  } cases[] = {{0x82, 0x90}, {0x83, 0x41}, {0x7B, 0x7B}, {0xE1, 0xE1}, {0x81, 0x9A}, {0x87, 0x80},
               {0x98, 0x59}, {0x9B, 0x9B}, {0x9F, 0x9F}, {0xA4, 0xA5}, {0xA7, 0x4F}, {0xA8, 0xA8},
               {0x60, 0x60}, {'a', 'A'},   {'z', 'Z'},   {0x80, 0x80}};
  for (const auto& c : cases) {
    // Compared as unsigned bytes, since a signed char makes 0x80 and above negative; int prints
    // the byte as a number.
    EXPECT_EQ(static_cast<unsigned char>(UpperChar(static_cast<char>(c.in))), c.out) << std::hex << int(c.in);
  }
}

TEST(PadLeftTest, Cases) {
  EXPECT_EQ(S(PadLeft(ShortText("7"), 5)), "    7");
  EXPECT_EQ(S(PadLeft(ShortText("123456"), 5)), "123456");
  EXPECT_EQ(S(PadLeft(ShortText(""), 5)), "     ");
}

TEST(IntToTextTest, Cases) {
  EXPECT_EQ(S(IntToText(0)), "0");
  EXPECT_EQ(S(IntToText(-5)), "-5");
  EXPECT_EQ(S(IntToText(65535)), "65535");
  EXPECT_EQ(S(IntToText(INT32_MIN)), "-2147483648");
}

TEST(TextToIntTest, Accepted) {
  // Only the low 16 bits are kept: 2147483647 is 0x7FFFFFFF, whose low half 0xFFFF reads as -1.
  struct Case {
    std::string text;
    int16_t want;
  } cases[] = {{"07", 7},         {" 12  ", 12}, {"-3", -3},       {"+3", 3},          {"$1f", 31},
               {"40000", -25536}, {"$FFFF", -1}, {"32767", 32767}, {"2147483647", -1}, {"$FFFFFFFF", -1}};
  for (const auto& c : cases) {
    int16_t value = 0;
    EXPECT_TRUE(TextToInt(ShortText(c.text), value)) << c.text;
    EXPECT_EQ(value, c.want) << c.text;
  }
}

TEST(TextToIntTest, RejectedWithStopPosition) {
  // "+$" runs out after two characters and so stops at 3. Trailing blanks are dropped before
  // reading, so three blanks stop at 1, just as an empty text does.
  struct Case {
    std::string text;
    int16_t stop;
  } cases[] = {{"", 1}, {"   ", 1}, {"1 2", 2}, {"12a", 3}, {"-", 2}, {"$", 2}, {"+$", 3}, {"$G", 2}, {"x", 1}};
  for (const auto& c : cases) {
    int16_t value = 0;
    EXPECT_FALSE(TextToInt(ShortText(c.text), value)) << c.text;
    EXPECT_EQ(value, c.stop) << c.text;
  }
  int16_t value;
  EXPECT_FALSE(TextToInt(ShortText("2147483648"), value));
  EXPECT_FALSE(TextToInt(ShortText("$100000000"), value));
}

TEST(TextToLongTest, KeepsThirtyTwoBits) {
  int32_t value = 0;
  // TextToInt turns this same text into -25536.
  ASSERT_TRUE(TextToLong(ShortText("40000"), value));
  EXPECT_EQ(value, 40000);
  ASSERT_TRUE(TextToLong(ShortText("2147483647"), value));
  EXPECT_EQ(value, 2147483647);
  ASSERT_TRUE(TextToLong(ShortText("-2147483647"), value));
  EXPECT_EQ(value, -2147483647);
}

TEST(ExtensionOfTest, Cases) {
  struct Case {
    std::string name, want;
  } cases[] = {{"FOO.ZIP", "ZIP"}, {"FOO.TEXT", "TEX"}, {"A.B.C", "C"},     {"FOO", ""},
               {"FOO.", ""},       {".ZIP", "ZIP"},     {"DIR.X\\FOO", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(S(ExtensionOf(ShortText(c.name))), c.want) << c.name;
}

TEST(DirectoryOfTest, Cases) {
  // The closing backslash goes unless it marks a root, so "C:\BBS\" gives "C:\BBS". A colon stays,
  // as the drive would be lost without it.
  struct Case {
    std::string path, want;
  } cases[] = {{"C:\\BBS\\UTIL\\PROG.EXE", "C:\\BBS\\UTIL"},
               {"C:\\PROG.EXE", "C:\\"},
               {"C:PROG.EXE", "C:"},
               {"\\PROG.EXE", "\\"},
               {"C:\\BBS\\", "C:\\BBS"},
               {"PROG.EXE", ""},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(S(DirectoryOf(ShortText(c.path))), c.want) << c.path;
}

TEST(WithTrailingBackslashTest, Cases) {
  EXPECT_EQ(S(WithTrailingBackslash(ShortText("C:\\BBS"))), "C:\\BBS\\");
  EXPECT_EQ(S(WithTrailingBackslash(ShortText("C:\\"))), "C:\\");
  EXPECT_EQ(S(WithTrailingBackslash(ShortText("C:"))), "C:");
  EXPECT_EQ(S(WithTrailingBackslash(ShortText(""))), "");
  std::string full(255, 'D');
  EXPECT_EQ(S(WithTrailingBackslash(ShortText(full))), full);
}

TEST(ShortTextTest, KeepsLeading255) {
  // The constructor and Append both drop what does not fit; WithTrailingBackslash relies on this
  // for a full path.
  ShortText t(std::string(300, 'a'));
  EXPECT_EQ(t.length, 255);
  t.Append("more");
  EXPECT_EQ(t.length, 255);
}

}  // namespace
