/*
 * Converts between the program's byte strings and Unicode, for naming files and for showing text.
 * Paths are read as UTF-8 when they are valid UTF-8 with something beyond ASCII in it, and as code
 * page 437 otherwise. Shown text goes byte by byte through ShownCharacter, so one byte always
 * gives one character.
 */
#include "platform/host_text.h"

#include <cstdint>

#include "platform/cp437_glyphs.h"

namespace {

// The length of the UTF-8 sequence at `text[pos]`, or 0 when none starts
// there: overlong forms, surrogates and values past U+10FFFF are no UTF-8.
size_t Utf8SequenceAt(std::string_view text, size_t pos, char32_t& code) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(pos);
  size_t length;
  char32_t least;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    // The lead byte sets the length and its own payload bits; least is the smallest value that
    // needs this length, used below to catch overlong forms such as C0 80.
    length = 2, least = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, least = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, least = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop, so a sequence cut off by the end of the text is not read past it.
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// One bad sequence makes the whole text count as not UTF-8. Pure ASCII gives false as well, which
// costs nothing, as it reads the same either way.
bool IsUtf8BeyondAscii(std::string_view text) {
  bool beyond = false;
  for (size_t pos = 0; pos < text.size();) {
    char32_t code = 0;
    size_t length = Utf8SequenceAt(text, pos, code);
    if (length == 0) return false;
    beyond = beyond || length > 1;
    pos += length;
  }
  return beyond;
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    // Values past 0xFFFF become a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give
    // D83D and lower ten DE00.
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

// Six bits go into each following byte: U+00E9 becomes C3 A9. The caller must not pass a
// surrogate; Utf16ToUtf8 replaces those first.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::u16string PathToUtf16(std::string_view path) {
  std::u16string out;
  out.reserve(path.size());
  if (IsUtf8BeyondAscii(path)) {
    for (size_t pos = 0; pos < path.size();) {
      char32_t code = 0;
      // The length cannot be 0 here because the whole path was checked above; otherwise this loop
      // would never move on.
      pos += Utf8SequenceAt(path, pos, code);
      AppendUtf16(out, code);
    }
    return out;
  }
  // Below 128 a path byte is itself: the PC's glyphs for control bytes would
  // turn a bad name into a strange file instead of a refusal.
  for (char c : path) {
    auto byte = static_cast<uint8_t>(c);
    out.push_back(byte < 0x80 ? char16_t{byte} : static_cast<char16_t>(crt::Cp437Glyph(byte)));
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size(); ++pos) {
    char32_t code = text[pos];
    if (code >= 0xD800 && code <= 0xDBFF && pos + 1 < text.size() && text[pos + 1] >= 0xDC00 &&
        text[pos + 1] <= 0xDFFF) {
      // Reverses the split: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600. The
      // extra step skips the second half.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[pos + 1] - 0xDC00);
      ++pos;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      // Half a pair has no UTF-8 form, so the replacement character stands in for it.
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::u16string Cp437ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    // These five keep their meaning as controls; other bytes, the remaining control bytes
    // included, go through the glyph table.
    bool control = byte == '\a' || byte == '\b' || byte == '\t' || byte == '\n' || byte == '\r';
    out.push_back(control ? char16_t{byte} : static_cast<char16_t>(crt::Cp437Glyph(byte)));
  }
  return out;
}

// As glyphs, each byte but the tab goes through the table. As bytes, control characters and 0x7F
// turn into '?', while the tab and bytes from 0x80 up stay as they are.
char32_t ShownCharacter(uint8_t byte, ShownAs as) {
  bool control = (byte < 0x20 && byte != '\t') || byte == 0x7F;
  if (as == ShownAs::kGlyphs) return byte == '\t' ? U'\t' : crt::Cp437Glyph(byte);
  return control ? U'?' : char32_t{byte};
}

std::string ShownBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The cast back to char loses nothing, since in kBytes mode the result is '?' or the byte
  // itself.
  for (char c : text) out.push_back(static_cast<char>(ShownCharacter(static_cast<uint8_t>(c), ShownAs::kBytes)));
  return out;
}

std::u16string ShownGlyphs(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(static_cast<char16_t>(ShownCharacter(static_cast<uint8_t>(c), ShownAs::kGlyphs)));
  return out;
}
