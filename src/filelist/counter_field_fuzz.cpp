// libFuzzer target: BumpCounter on any line and any template, against a plain
// reading of the counter rules. A line laid out in the name column keeps its
// first 13 characters; any other keeps what stands up to the end of its first
// word, filled to 13 columns or followed by one blank. The counter is the old
// one (or the template's) plus one, the description is what followed it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "filelist/counter_field.h"
#include "support/fuzz_scratch.h"
#include "textutil/text_ops.h"

namespace {

std::string WithoutLeading(const std::string& text, const char* dropped) {
  size_t first = text.find_first_not_of(dropped);
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string WithoutLeadingBlanks(const std::string& text) { return WithoutLeading(text, " "); }

// Where the first word ends (0 for none), and whether the line is laid out in
// the name column: the word ends by column 12, then blanks to column 13.
bool LaidOut(const std::string& line, size_t& end) {
  size_t start = line.find_first_not_of(" \t");
  end = start == std::string::npos ? 0 : std::min(line.find_first_of(" \t", start), line.size());
  return end <= 12 && line.size() >= 13 && line.substr(end, 13 - end) == std::string(13 - end, ' ');
}

// The head before the counter and the text the counter is read from.
bool Split(const std::string& line, std::string& head, std::string& rest) {
  size_t end = 0;
  if (LaidOut(line, end)) {
    head = line.substr(0, 13);
    rest = WithoutLeadingBlanks(line.substr(13));
    return true;
  }
  if (end == 255) return false;
  head = line.substr(0, end);
  head += end < 13 ? std::string(13 - end, ' ') : " ";
  rest = WithoutLeading(line.substr(end), " \t");
  return true;
}

struct Bumped {
  std::string name_column, counter, description;
};

bool PlainBump(const std::string& line, const std::string& counter_template, Bumped& want) {
  if (counter_template.empty()) return false;
  char opening = counter_template.front(), closing = counter_template.back();
  std::string head, rest;
  if (!Split(line, head, rest)) return false;
  if (rest.empty() || rest[0] != opening) rest = counter_template + rest;
  rest.erase(0, 1);
  size_t close_at = rest.find(closing);
  if (close_at == std::string::npos) return false;
  int32_t value = 0;
  if (!TextToLong(ShortText(rest.substr(0, close_at)), value) || value == INT32_MAX) return false;
  std::string digits = std::to_string(static_cast<int64_t>(value) + 1);
  int width = static_cast<int>(counter_template.size()) - 2;
  while (static_cast<int>(digits.size()) < width) digits = "0" + digits;
  want.name_column = head;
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
  size_t end = 0;
  FUZZ_CHECK(InNameColumn(line) == LaidOut(line, end));
  if (!built) return 0;
  FUZZ_CHECK(bumped.name_column == want.name_column);
  FUZZ_CHECK(bumped.counter == want.counter);
  FUZZ_CHECK(bumped.description == want.description);
  std::string whole = want.name_column + want.counter + " " + want.description;
  FUZZ_CHECK(BumpedLineHead(bumped, 70) == std::string_view(whole).substr(0, 70));
  return 0;
}
