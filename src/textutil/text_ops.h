// The small text, number and file-name operations the other subsystems share.
// None of them fails the run: a bad input shows in the result.
#ifndef ZANDREL_TEXTUTIL_TEXT_OPS_H_
#define ZANDREL_TEXTUTIL_TEXT_OPS_H_

#include <cstdint>

#include "base/short_text.h"

// The n-th maximal run of non-delimiters (n counted from 1); empty when n is 0
// or the text has fewer words.
ShortText NthWord(uint8_t n, const ShortText& text, const CharSet& delimiters);

// Code page 437 upper case: a-z, and the accented letters 0x81-0xA7 through the
// DOS country table. Every other byte is returned as it is.
inline char UpperChar(char c) {
  // DOS upper case for 0x81..0xA7, indexed by byte - 0x81.
  static constexpr unsigned char kUpperTable[39] = {
      0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45,  // 81-8A
      0x49, 0x49, 0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99,  // 8B-94
      0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E,  // 95-9E
      0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F,        // 9F-A7
  };
  auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
  if (u >= 0x81 && u <= 0xA7) return static_cast<char>(kUpperTable[u - 0x81]);
  return c;
}
ShortText UpperText(const ShortText& text);

// The characters a file's name may hold once cleaned for a lookup (upper
// case by UpperChar first): A-Z, 0-9, . # $ % & - @ ^ _ ~ ! { } and every
// byte from 128 on, where code page 437 keeps its letters. A list word with
// any other character, upper-cased, can be no sent file's name.
constexpr CharSet NameCharSet() {
  CharSet set("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.#$%&-@^_~!{}");
  for (int c = 128; c < 256; ++c) set.Add(static_cast<char>(c));
  return set;
}
inline constexpr CharSet kNameChars = NameCharSet();

// Blanks in front up to `width`; a longer text comes back whole.
ShortText PadLeft(const ShortText& text, uint8_t width);

// Decimal, no leading zeros or blanks, "-" for negatives.
ShortText IntToText(int32_t value);

// Reads a decimal ("-12", " 7 ") or "$"-hexadecimal ("$1f") number. On success
// returns true with the value; decimal magnitudes above 2147483647 and hex
// values over 32 bits fail. On failure `value` is the 1-based position where
// reading stopped (one past the end when the text ran out).
bool TextToLong(const ShortText& text, int32_t& value);
// As TextToLong, keeping the low 16 bits as a signed value ("40000" is -25536).
bool TextToInt(const ShortText& text, int16_t& value);

// Up to three characters after the last '.', empty when there is none or the
// dot belongs to a directory ("DIR.X\FOO").
ShortText ExtensionOf(const ShortText& name);

// The directory part of a DOS path: "C:\BBS\UTIL\PROG.EXE" gives "C:\BBS\UTIL",
// "C:\PROG.EXE" gives "C:\", "PROG.EXE" gives "".
ShortText DirectoryOf(const ShortText& path);

// The path ending in '\', ':' or empty; a full 255-character path stays as it is.
ShortText WithTrailingBackslash(const ShortText& path);

#endif  // ZANDREL_TEXTUTIL_TEXT_OPS_H_
