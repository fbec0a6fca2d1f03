/*
 * Cuts, converts and joins short texts, returning new values and leaving the source text as it
 * was. At counts characters from 1 and chars from 0, so position p is chars[p - 1]. TextToInt is
 * built on TextToLong, and DirectoryOf and WithTrailingBackslash share one delimiter set, so the
 * result of the first can go straight into the second.
 */
#include "textutil/text_ops.h"

namespace {

// NUL stands for "before the first character": an empty text ends in a delimiter.
constexpr CharSet kPathDelimiters{std::string_view("\0:\\", 3)};

// The NUL for an empty text is in kPathDelimiters, so WithTrailingBackslash leaves an empty path
// empty instead of making it the root.
char LastChar(const ShortText& text) { return text.length ? text.At(text.length) : '\0'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Each pass skips a run of delimiters and then a word, until the n-th is copied; for n = 0 the
// loop never starts.
ShortText NthWord(uint8_t n, const ShortText& text, const CharSet& delimiters) {
  ShortText result;
  int count = 0;
  int pos = 1;
  while (pos <= text.length && count != n) {
    while (pos <= text.length && delimiters.Has(text.At(pos))) ++pos;
    if (pos <= text.length) ++count;
    int start = pos;
    while (pos <= text.length && !delimiters.Has(text.At(pos))) ++pos;
    // In "  FOO.ZIP   12" the first word has start 3 and pos 10: 7 characters from chars + 2.
    if (count == n) result.Assign(std::string_view(text.chars + start - 1, pos - start));
  }
  return result;
}

ShortText UpperText(const ShortText& text) {
  ShortText result = text;
  for (int i = 0; i < result.length; ++i) result.chars[i] = UpperChar(result.chars[i]);
  return result;
}

ShortText PadLeft(const ShortText& text, uint8_t width) {
  if (text.length >= width) return text;
  ShortText result;
  while (result.length < width - text.length) result.Append(' ');
  result.Append(text.View());
  return result;
}

ShortText IntToText(int32_t value) {
  char digits[12];
  int n = 0;
  // Work on the magnitude as unsigned so INT32_MIN has one.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Digits are stored last one first. The body runs once even for 0, which gives "0".
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  ShortText result;
  if (value < 0) result.Append('-');
  while (n) result.Append(digits[--n]);
  return result;
}

bool TextToLong(const ShortText& text, int32_t& value) {
  int end = text.length;
  while (end > 0 && text.At(end) == ' ') --end;
  int pos = 1;
  // Captures pos by reference, so it reports where reading stands when it is called.
  auto fail = [&] {
    value = pos;
    return false;
  };
  while (pos <= end && text.At(pos) == ' ') ++pos;
  bool negative = false;
  if (pos <= end && (text.At(pos) == '+' || text.At(pos) == '-')) {
    negative = text.At(pos) == '-';
    ++pos;
  }
  uint64_t magnitude = 0;
  if (pos <= end && text.At(pos) == '$') {
    ++pos;
    if (pos > end || HexDigit(text.At(pos)) < 0) return fail();
    while (pos <= end && HexDigit(text.At(pos)) >= 0) {
      magnitude = magnitude * 16 + HexDigit(text.At(pos));
      if (magnitude > 0xFFFFFFFFu) return fail();
      ++pos;
    }
  } else {
    if (pos > end || text.At(pos) < '0' || text.At(pos) > '9') return fail();
    while (pos <= end && text.At(pos) >= '0' && text.At(pos) <= '9') {
      magnitude = magnitude * 10 + (text.At(pos) - '0');
      // The limit is the same after a minus sign: "-2147483648" is refused, though "$80000000"
      // reads as that value.
      if (magnitude > 2147483647u) return fail();
      ++pos;
    }
  }
  if (pos <= end) return fail();
  // Hex values with the top bit set are negative, as a 32-bit register reads them.
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  value = static_cast<int32_t>(bits);
  return true;
}

bool TextToInt(const ShortText& text, int16_t& value) {
  int32_t wide = 0;
  bool ok = TextToLong(text, wide);
  // A failure position is at most 256, one past a full text, so it fits unchanged.
  value = ok ? static_cast<int16_t>(static_cast<uint16_t>(wide)) : static_cast<int16_t>(wide);
  return ok;
}

ShortText ExtensionOf(const ShortText& name) {
  int dot = name.length;
  while (dot > 0 && name.At(dot) != '.') --dot;
  if (dot == 0) return ShortText();
  for (int i = dot + 1; i <= name.length && i <= dot + 64; ++i) {
    if (name.At(i) == '\\') return ShortText();
  }
  int count = name.length - dot;
  if (count > 3) count = 3;
  return ShortText(std::string_view(name.chars + dot, count));
}

ShortText DirectoryOf(const ShortText& path) {
  int p = path.length;
  while (p > 0 && !kPathDelimiters.Has(path.At(p))) --p;
  if (p == 0) return ShortText();
  // Must come before the next test, which reads At(p - 1) and so needs p to be at least 2.
  if (p == 1) return ShortText(std::string_view(path.chars, 1));
  if (path.At(p) == '\\' && path.At(p - 1) != ':') return ShortText(std::string_view(path.chars, p - 1));
  return ShortText(std::string_view(path.chars, p));
}

ShortText WithTrailingBackslash(const ShortText& path) {
  // A closing colon is left alone: "C:" means the drive's current directory, "C:\" its root.
  if (kPathDelimiters.Has(LastChar(path))) return path;
  ShortText result = path;
  result.Append('\\');
  return result;
}
