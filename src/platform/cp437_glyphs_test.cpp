#include "platform/cp437_glyphs.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <set>

namespace crt {
namespace {

TEST(Cp437GlyphTest, KnownGlyphs) {
  struct Case {
    uint8_t ch;
    char32_t glyph;
  } cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x1A, U'\u2192'},
               {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0xB0, U'\u2591'},
               {0xB1, U'\u2592'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'}};
  // Cast to int so a failing byte prints as a hex number; a uint8_t would print as a character.
  for (const Case& c : cases) EXPECT_EQ(Cp437Glyph(c.ch), c.glyph) << std::hex << int(c.ch);
}

TEST(Cp437GlyphTest, EveryByteHasItsOwnGlyph) {
  std::set<char32_t> seen;
  // Starts at 1 because 0 and 0x20 both give a space, so byte 0 would make the insert of 0x20
  // fail.
  for (int b = 1; b < 256; ++b) EXPECT_TRUE(seen.insert(Cp437Glyph(uint8_t(b))).second) << std::hex << b;
}

// The upper half against the C library's own code page 437 converter.
TEST(Cp437GlyphTest, UpperHalfMatchesTheSystemConverter) {
  // Naming the byte order keeps iconv from writing a byte order mark, so one input byte yields
  // just the four bytes `out` holds.
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter in this C library";
  for (int b = 0x80; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[4];
    char* inp = &in;
    char* outp = out;
    size_t in_left = 1, out_left = 4;
    ASSERT_NE(iconv(cd, &inp, &in_left, &outp, &out_left), static_cast<size_t>(-1)) << std::hex << b;
    uint32_t want;
    std::memcpy(&want, out, 4);
    EXPECT_EQ(uint32_t(Cp437Glyph(uint8_t(b))), want) << std::hex << b;
  }
  iconv_close(cd);
}

TEST(Cp437FallbackTest, AsciiStandsInForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    char a = Cp437Ascii(uint8_t(b));
    // Where char is signed, a result of 0x80 or more is negative and fails the lower bound.
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << std::hex << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(a, char(b));
    }
  }
  EXPECT_EQ(Cp437Ascii(0x82), 'e');
  EXPECT_EQ(Cp437Ascii(0xB1), '#');
  EXPECT_EQ(Cp437Ascii(0xC4), '-');
  EXPECT_EQ(Cp437Ascii(0xBA), '|');
}

TEST(Cp437FallbackTest, LineDrawing) {
  struct Case {
    uint8_t ch;
    char key;
  } cases[] = {{0xB1, 'a'}, {0xDB, '0'}, {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xDA, 'l'},
               {0xC9, 'l'}, {0xD9, 'j'}, {0xC5, 'n'}, {0xF8, 'f'}, {0x41, 0},   {0x82, 0}};
  for (const Case& c : cases) EXPECT_EQ(Cp437LineDrawing(c.ch), c.key) << std::hex << int(c.ch);
}

}  // namespace
}  // namespace crt
