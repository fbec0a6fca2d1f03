// Texts as a host that names files in UTF-16 takes them: the DOS paths of the
// board's files (bytes of code page 437) and the host's own paths, which the
// program carries in UTF-8. Pure functions, so both builds test them.
#ifndef ZANDREL_PLATFORM_HOST_TEXT_H_
#define ZANDREL_PLATFORM_HOST_TEXT_H_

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

#endif  // ZANDREL_PLATFORM_HOST_TEXT_H_
