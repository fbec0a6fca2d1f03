#include "filelist/counter_field.h"

#include <cstdint>
#include <cstring>

#include "textutil/text_ops.h"

namespace {

constexpr int kNameColumnWidth = 13;

std::string_view WithoutLeading(std::string_view text, std::string_view dropped) {
  size_t first = text.find_first_not_of(dropped);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The counter field holding `value`, at least as many digits as the template.
ShortText CounterText(const ShortText& counter_template, int32_t value) {
  ShortText digits = IntToText(value);
  ShortText counter;
  counter.Append(counter_template.At(1));
  for (int width = counter_template.length - 2; width > digits.length; --width) counter.Append('0');
  counter.Append(digits.View());
  counter.Append(counter_template.At(counter_template.length));
  return counter;
}

std::string_view WithoutLeadingBlanks(std::string_view text) { return WithoutLeading(text, " "); }

// One past the last character of the line's first word; 0 when it has none.
size_t FirstWordEnd(std::string_view line) {
  size_t pos = 0;
  while (pos < line.size() && kBlankOrTab.Has(line[pos])) ++pos;
  if (pos == line.size()) return 0;
  while (pos < line.size() && !kBlankOrTab.Has(line[pos])) ++pos;
  return pos;
}

// Splits `line` where its counter is to be read: `head` gets what stands
// before the counter, `rest` the text from which the counter and then the
// description are read. False for a line whose first word fills all 255
// characters: its name may go on past them, and no blank fits behind it.
bool SplitAtCounter(std::string_view line, ShortText& head, std::string_view& rest) {
  if (InNameColumn(line)) {
    head.Assign(line.substr(0, kNameColumnWidth));
    rest = WithoutLeadingBlanks(line.substr(kNameColumnWidth));
    return true;
  }
  size_t end = FirstWordEnd(line);
  if (end >= ShortText::kMax) return false;
  head.Assign(line.substr(0, end));
  if (end < kNameColumnWidth) {
    while (head.length < kNameColumnWidth) head.Append(' ');
  } else {
    head.Append(' ');
  }
  // A tab between a name and its counter is a gap like blanks.
  rest = WithoutLeading(line.substr(end), " \t");
  return true;
}

}  // namespace

bool InNameColumn(std::string_view line) {
  size_t end = FirstWordEnd(line);
  if (end >= kNameColumnWidth || line.size() < kNameColumnWidth) return false;
  return line.substr(end, kNameColumnWidth - end).find_first_not_of(' ') == std::string_view::npos;
}

ShortText BumpedLineHead(const BumpedLine& bumped, int max) {
  ShortText line = bumped.name_column;
  line.Append(bumped.counter.View());
  line.Append(' ');
  line.Append(bumped.description);
  line.Truncate(max);
  return line;
}

std::string BumpedLineText(const BumpedLine& bumped) {
  std::string line(bumped.name_column.View());
  line += bumped.counter.View();
  line += ' ';
  line += bumped.description;
  return line;
}

bool BumpCounter(const ShortText& counter_template, const ShortText& line, BumpedLine& bumped) {
  // With no opening character no number text can ever be found.
  if (counter_template.Empty()) return false;
  char opening = counter_template.At(1);
  char closing = counter_template.At(counter_template.length);

  ShortText head;
  std::string_view rest;
  if (!SplitAtCounter(line.View(), head, rest)) return false;

  // A line without a counter is read as if the template stood in front of its
  // description. The joined text may pass 255 characters, so it is held here
  // rather than in a ShortText that would cut the description's end.
  char joined[2 * ShortText::kMax];
  if (rest.empty() || rest.front() != opening) {
    std::memcpy(joined, counter_template.chars, counter_template.length);
    if (!rest.empty()) std::memcpy(joined + counter_template.length, rest.data(), rest.size());
    rest = std::string_view(joined, counter_template.length + rest.size());
  }
  rest.remove_prefix(1);
  size_t close_at = rest.find(closing);
  if (close_at == std::string_view::npos) return false;

  int32_t value = 0;
  if (!TextToLong(ShortText(rest.substr(0, close_at)), value) || value == INT32_MAX) return false;
  rest.remove_prefix(close_at + 1);

  bumped.counter = CounterText(counter_template, value + 1);
  bumped.name_column = head;
  bumped.description.assign(WithoutLeadingBlanks(rest));
  bumped.value = value + 1;
  return true;
}

bool BumpAgain(const ShortText& counter_template, BumpedLine& bumped) {
  if (counter_template.Empty() || bumped.value == INT32_MAX) return false;
  ++bumped.value;
  bumped.counter = CounterText(counter_template, bumped.value);
  return true;
}
