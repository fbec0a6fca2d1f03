// Texts as a host that names files in UTF-16 takes them: the DOS paths of the
// board's files (bytes of code page 437) and the host's own paths, which the
// program carries in UTF-8. Pure functions, so both builds test them.
#ifndef ZANDREL_PLATFORM_HOST_TEXT_H_
#define ZANDREL_PLATFORM_HOST_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

// A path as the host should see it. A text that is valid UTF-8 and holds a
// character beyond ASCII came from the host (its program directory, a drive
// mapping) and is read as UTF-8; any other is the board's, in code page 437,
// as a DOS emulator names the files it keeps on the host ("\x90" is "É").
std::u16string PathToUtf16(std::string_view path);

// The host's UTF-16 in UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Code page 437 bytes for a console that draws Unicode: every byte as the
// glyph the PC shows for it, but for the controls a console acts on (BEL, BS,
// TAB, LF, CR), which stay controls.
std::u16string Cp437ToUtf16(std::string_view bytes);

// How standard output or error is shown: its bytes as they are (a file, a
// pipe, a POSIX terminal), or translated to the host's characters (a console
// that draws Unicode, which shows each byte as its code page 437 glyph).
enum class ShownAs { kBytes, kGlyphs };

// The character a byte of a line of standard output or error is shown as.
// What the board's files give (a list line, a settings value, a path, and so
// a link's target) may hold control bytes, below 32 and 127, that would act
// on the terminal or console showing the output, or the cron log typed in
// one: clear the screen, set the window's title or the clipboard, ring, move
// the cursor back over what was written, start a line of its own. None is
// sent as itself: translated, it is its glyph, as the progress screen draws
// it; as bytes, '?'. Every other byte is itself, as bytes, or its glyph. A
// tab only moves to the next column, and lists put one between a name and
// its description: it stays a tab.
char32_t ShownCharacter(uint8_t byte, ShownAs as);

// A line's text as ShownCharacter shows it, for output as bytes and for a
// console that draws Unicode.
std::string ShownBytes(std::string_view text);
std::u16string ShownGlyphs(std::string_view text);

#endif  // ZANDREL_PLATFORM_HOST_TEXT_H_
