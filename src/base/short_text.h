// Texts of at most 255 bytes that carry their own length, and sets of bytes.
// Every text of the board's files the program handles is one of these: a line,
// a path, a word; they need no allocation, however many lines pass.
#ifndef ZANDREL_BASE_SHORT_TEXT_H_
#define ZANDREL_BASE_SHORT_TEXT_H_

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

// The words of the settings file and the area list are separated by blanks
// alone: a tab there belongs to the word.
inline constexpr CharSet kBlankOnly{" "};
// A file's name, in a log line or at the front of a list line, ends at a tab
// as well: boards and editors put one between a name and what follows it.
inline constexpr CharSet kBlankOrTab{" \t"};

#endif  // ZANDREL_BASE_SHORT_TEXT_H_
