// libFuzzer target: BumpCounter on any line and any template, against a plain
// reading of the counter rules. The first 13 characters are kept as they are,
// the counter is the old one (or the template's) plus one, the description is
// what followed it.
#include <cstdint>
#include <string>

#include "filelist/counter_field.h"
#include "support/fuzz_scratch.h"
#include "textutil/text_ops.h"

namespace {

std::string WithoutLeadingBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

struct Bumped {
  std::string name_column, counter, description;
};

bool PlainBump(const std::string& line, const std::string& counter_template, Bumped& want) {
  if (counter_template.empty()) return false;
  char opening = counter_template.front(), closing = counter_template.back();
  std::string rest = WithoutLeadingBlanks(line.size() > 13 ? line.substr(13) : "");
  if (rest.empty() || rest[0] != opening) rest = counter_template + rest;
  rest.erase(0, 1);
  size_t close_at = rest.find(closing);
  if (close_at == std::string::npos) return false;
  int32_t value = 0;
  if (!TextToLong(ShortText(rest.substr(0, close_at)), value) || value == INT32_MAX) return false;
  std::string digits = std::to_string(static_cast<int64_t>(value) + 1);
  int width = static_cast<int>(counter_template.size()) - 2;
  while (static_cast<int>(digits.size()) < width) digits = "0" + digits;
  want.name_column = line.substr(0, 13);
  want.counter = opening + digits + closing;
  want.description = WithoutLeadingBlanks(rest.substr(close_at + 1));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t template_length = data[0] % 8;
  if (size < 1 + template_length) return 0;
  std::string counter_template(reinterpret_cast<const char*>(data + 1), template_length);
  std::string line(reinterpret_cast<const char*>(data + 1 + template_length), size - 1 - template_length);
  if (line.size() > ShortText::kMax) line.resize(ShortText::kMax);

  BumpedLine bumped;
  bool built = BumpCounter(ShortText(counter_template), ShortText(line), bumped);
  Bumped want;
  FUZZ_CHECK(built == PlainBump(line, counter_template, want));
  if (!built) return 0;
  FUZZ_CHECK(bumped.name_column == want.name_column);
  FUZZ_CHECK(bumped.counter == want.counter);
  FUZZ_CHECK(bumped.description == want.description);
  std::string whole = want.name_column + want.counter + " " + want.description;
  FUZZ_CHECK(BumpedLineHead(bumped, 70) == std::string_view(whole).substr(0, 70));
  return 0;
}
