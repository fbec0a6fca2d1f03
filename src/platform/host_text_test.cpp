#include "platform/host_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(std::u16string_view text) {
  std::string out;
  char unit[8];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

TEST(PathToUtf16Test, BoardBytesAreCodePage437AndHostTextIsUtf8) {
  struct Case {
    std::string path;
    std::u16string want;
  } cases[] = {
      {"C:\\BBS\\FILES.BBS", u"C:\\BBS\\FILES.BBS"},
      {"", u""},
      // The board's own bytes: code page 437, as a DOS emulator names them on the host.
      {"C:\\\x90T\xE9\\F\x81R.ZIP", u"C:\\\u00C9T\u0398\\F\u00FCR.ZIP"},
      // A lone byte past ASCII is no UTF-8.
      {"\xC3", u"\u251C"},
      // What the host gave in UTF-8: a program directory, a drive mapping.
      {"C:\\Users\\Jos\xC3\xA9\\BBS", u"C:\\Users\\Jos\u00E9\\BBS"},
      {"Z:\\\xE2\x82\xAC\\\xF0\x9F\x98\x80", u"Z:\\\u20AC\\\U0001F600"},
      // Overlong forms and encoded surrogates are no UTF-8 either.
      {"\xC0\xAF", u"\u2514\u00BB"},
      {"\xED\xA0\x80", u"\u03C6\u00E1\u00C7"},
      // Control bytes stay themselves, for the system to refuse.
      {"A\x01"
       "B",
       u"A\u0001B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(PathToUtf16(c.path)), Hex(c.want)) << c.path;
}

TEST(Utf16ToUtf8Test, PairsAndUnpairedSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"C:\\BBS"), "C:\\BBS");
  EXPECT_EQ(Utf16ToUtf8(u"Jos\u00E9 \u20AC \U0001F600"), "Jos\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  // Round trip of the host's own text.
  std::u16string host = u"\\\\?\\C:\\Program Files\\Zandrel \u00C9\u4E2D\U0001F600";
  EXPECT_EQ(PathToUtf16(Utf16ToUtf8(host)), host);
}

TEST(Cp437ToUtf16Test, GlyphsButTheControlsAConsoleActsOn) {
  EXPECT_EQ(Hex(Cp437ToUtf16(" FOO.ZIP [08]\r\n")), Hex(u" FOO.ZIP [08]\r\n"));
  EXPECT_EQ(Hex(Cp437ToUtf16("\a\b\t")), Hex(u"\a\b\t"));
  EXPECT_EQ(Hex(Cp437ToUtf16(std::string("\x00\x01\x1A\x7F\xB1\xC9\xFF", 7))),
            Hex(u" \u263A\u2192\u2302\u2592\u2554\u00A0"));
}

// Standard output and error show no byte a terminal or console acts on,
// whatever the board's files hold: as bytes a control is '?', on a console
// it is the glyph the PC drew for it. Bytes past ASCII are the lists' own
// letters and go as they are.
TEST(ShownCharacterTest, ControlsAsQuestionMarksOrGlyphs) {
  struct Case {
    uint8_t byte;
    char32_t as_bytes, as_glyph;
  } cases[] = {
      {0x00, U'?', U' '},      {0x01, U'?', U'\u263A'}, {0x07, U'?', U'\u2022'}, {0x08, U'?', U'\u25D8'},
      {0x09, U'\t', U'\t'},    {0x0A, U'?', U'\u25D9'}, {0x0D, U'?', U'\u266A'}, {0x1A, U'?', U'\u2192'},
      {0x1B, U'?', U'\u2190'}, {0x1F, U'?', U'\u25BC'}, {0x20, U' ', U' '},      {0x41, U'A', U'A'},
      {0x7E, U'~', U'~'},      {0x7F, U'?', U'\u2302'}, {0x80, 0x80, U'\u00C7'}, {0x9B, 0x9B, U'\u00A2'},
      {0x9D, 0x9D, U'\u00A5'}, {0xFF, 0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uint32_t(ShownCharacter(c.byte, ShownAs::kBytes)), uint32_t(c.as_bytes)) << std::hex << int(c.byte);
    EXPECT_EQ(uint32_t(ShownCharacter(c.byte, ShownAs::kGlyphs)), uint32_t(c.as_glyph)) << std::hex << int(c.byte);
  }
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<uint8_t>(b);
    char32_t as_bytes = ShownCharacter(byte, ShownAs::kBytes);
    char32_t as_glyph = ShownCharacter(byte, ShownAs::kGlyphs);
    bool control = (b < 0x20 && b != '\t') || b == 0x7F;
    EXPECT_EQ(uint32_t(as_bytes), control ? uint32_t{'?'} : uint32_t(b)) << std::hex << b;
    // No C0 or C1 control, nor DEL, reaches a console either.
    bool acts = (as_glyph < 0x20 && as_glyph != U'\t') || (as_glyph >= 0x7F && as_glyph < 0xA0);
    EXPECT_FALSE(acts) << std::hex << b;
  }
}

TEST(ShownCharacterTest, ALineAsBytesAndAsGlyphs) {
  using namespace std::string_literals;
  const std::string line = "\x1b]52;c;aGk=\x07 FOO.ZIP\t[08] \x82t\xE9\x1b[2J\x00\x7F"s;
  EXPECT_EQ(ShownBytes(line), "?]52;c;aGk=? FOO.ZIP\t[08] \x82t\xE9?[2J??");
  EXPECT_EQ(Hex(ShownGlyphs(line)), Hex(u"\u2190]52;c;aGk=\u2022 FOO.ZIP\t[08] \u00E9t\u0398\u2190[2J \u2302"));
  EXPECT_EQ(ShownBytes(""), "");
}

}  // namespace
