// libFuzzer target: TextToLong and TextToInt on any text, against a plain
// reading of the number rules; what IntToText writes reads back the same.
#include <cstdint>
#include <string>

#include "support/fuzz_scratch.h"
#include "textutil/text_ops.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blanks around, an optional sign, then decimal digits (magnitude at most
// 2147483647) or '$' and hex digits (at most 32 bits, the top bit making it
// negative). On failure the 1-based position where reading stopped.
bool PlainNumber(const std::string& text, int64_t& value, size_t& stopped) {
  size_t end = text.find_last_not_of(' ');
  end = end == std::string::npos ? 0 : end + 1;
  size_t pos = text.find_first_not_of(' ');
  if (pos == std::string::npos || pos > end) pos = end;
  bool negative = false;
  if (pos < end && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  bool hex = pos < end && text[pos] == '$';
  if (hex) ++pos;
  uint64_t magnitude = 0;
  size_t first_digit = pos;
  for (; pos < end; ++pos) {
    int digit = hex ? HexValue(text[pos]) : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);
    if (digit < 0) break;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (magnitude > (hex ? 0xFFFFFFFFull : 2147483647ull)) break;
  }
  if (pos < end || pos == first_digit) {
    stopped = pos + 1;
    return false;
  }
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  value = static_cast<int32_t>(bits);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  int64_t want = 0;
  size_t stopped = 0;
  bool readable = PlainNumber(text, want, stopped);

  int32_t value = 0;
  FUZZ_CHECK(TextToLong(ShortText(text), value) == readable);
  FUZZ_CHECK(readable ? value == want : value == static_cast<int32_t>(stopped));

  int16_t narrow = 0;
  FUZZ_CHECK(TextToInt(ShortText(text), narrow) == readable);
  if (readable) FUZZ_CHECK(narrow == static_cast<int16_t>(static_cast<uint16_t>(want)));

  // Every value but the one decimal cannot spell within the magnitude limit.
  if (readable && want != INT32_MIN) {
    int32_t again = 0;
    FUZZ_CHECK(TextToLong(IntToText(value), again) && again == value);
  }
  return 0;
}
