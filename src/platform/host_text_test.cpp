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

}  // namespace
