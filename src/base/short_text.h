// Texts of at most 255 bytes that carry their own length, and sets of bytes.
// Every text in the program is one of these: they live on the stack or in the
// program-wide records, so nothing in the run touches the heap.
#ifndef ZANDREL_TEXTUTIL_SHORT_TEXT_H_
#define ZANDREL_TEXTUTIL_SHORT_TEXT_H_

#include <cstdint>
#include <cstring>
#include <string_view>

struct ShortText {
  static constexpr int kMax = 255;

  uint8_t length = 0;
  char chars[kMax];

  ShortText() = default;
  // Keeps the leading 255 bytes of a longer text.
  ShortText(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose

  std::string_view View() const { return std::string_view(chars, length); }
  bool Empty() const { return length == 0; }
  // 1-based, as positions are counted in the board's files.
  char At(int pos) const { return chars[pos - 1]; }

  void Assign(std::string_view text) {
    length = static_cast<uint8_t>(text.size() < kMax ? text.size() : kMax);
    if (length) std::memcpy(chars, text.data(), length);
  }
  // Appends what fits; the rest is dropped.
  void Append(std::string_view text) {
    size_t room = kMax - length;
    size_t n = text.size() < room ? text.size() : room;
    if (n) std::memcpy(chars + length, text.data(), n);
    length = static_cast<uint8_t>(length + n);
  }
  void Append(char c) {
    if (length < kMax) chars[length++] = c;
  }
  // Drops `count` characters starting at 1-based `pos`.
  void Delete(int pos, int count) {
    if (pos < 1 || pos > length || count <= 0) return;
    if (count > length - pos + 1) count = length - pos + 1;
    std::memmove(chars + pos - 1, chars + pos - 1 + count, length - (pos - 1 + count));
    length = static_cast<uint8_t>(length - count);
  }
  // Puts `text` in front; what no longer fits at the end is dropped.
  void Prepend(std::string_view text) {
    ShortText joined(text);
    joined.Append(View());
    *this = joined;
  }
  void Truncate(int len) {
    if (len >= 0 && len < length) length = static_cast<uint8_t>(len);
  }
};

inline bool operator==(const ShortText& a, const ShortText& b) { return a.View() == b.View(); }
inline bool operator==(const ShortText& a, std::string_view b) { return a.View() == b; }

// A set of 8-bit characters.
struct CharSet {
  uint64_t bits[4] = {0, 0, 0, 0};

  constexpr CharSet() = default;
  constexpr explicit CharSet(std::string_view members) {
    for (char c : members) Add(c);
  }
  constexpr void Add(char c) {
    auto u = static_cast<unsigned char>(c);
    bits[u >> 6] |= uint64_t{1} << (u & 63);
  }
  constexpr bool Has(char c) const {
    auto u = static_cast<unsigned char>(c);
    return (bits[u >> 6] >> (u & 63)) & 1;
  }
};

// The delimiter set every caller of NthWord uses: the blank alone.
inline constexpr CharSet kBlankOnly{" "};

#endif  // ZANDREL_TEXTUTIL_SHORT_TEXT_H_
