// Code page 437 as a terminal can show it: each byte's glyph in Unicode, and
// for terminals whose locale lacks a glyph, the nearest curses line-drawing or
// board character, else a plain ASCII character.
#ifndef ZANDREL_PLATFORM_CP437_GLYPHS_H_
#define ZANDREL_PLATFORM_CP437_GLYPHS_H_

#include <cstdint>

namespace crt {

// The glyph the PC's display adapter draws for `ch`: the control bytes are
// symbols (1 is U+263A), 0 and 255 show as blanks.
char32_t Cp437Glyph(uint8_t ch);

// The key of the terminfo alternate character set that draws the nearest
// glyph ('q' the horizontal line, 'a' the checker board, ...), or 0 when none
// comes near. Double lines fall back to single ones.
char Cp437LineDrawing(uint8_t ch);

// A printable ASCII character standing in for `ch`; printable ASCII stands for
// itself.
char Cp437Ascii(uint8_t ch);

}  // namespace crt

#endif  // ZANDREL_PLATFORM_CP437_GLYPHS_H_
