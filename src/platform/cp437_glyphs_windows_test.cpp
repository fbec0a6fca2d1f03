// The glyph table against Windows' own code page 437, with the glyphs it
// gives the control bytes (MB_USEGLYPHCHARS): what the console shows for a
// DOS screen is what Windows itself would.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/cp437_glyphs.h"

namespace {

TEST(Cp437GlyphWindowsTest, EveryByteAsWindowsReadsCodePage437) {
  for (int b = 1; b < 256; ++b) {
    char in = static_cast<char>(b);
    wchar_t out[2] = {};
    ASSERT_EQ(MultiByteToWideChar(437, MB_USEGLYPHCHARS, &in, 1, out, 2), 1) << std::hex << b;
    // Windows gives DEL as a control; the PC's glyph for it is the house.
    if (b == 0x7F) continue;
    EXPECT_EQ(uint32_t(crt::Cp437Glyph(uint8_t(b))), uint32_t(out[0])) << std::hex << b;
  }
}

}  // namespace
