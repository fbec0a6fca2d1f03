// The download counter a file list keeps in each file's line, right after the
// 13-column name field: "FOO.ZIP      [07] A nice file". A name too long for
// the field keeps one blank before its counter: "LONGFILENAME2024.ZIP [05] x".
#ifndef ZANDREL_FILELIST_COUNTER_FIELD_H_
#define ZANDREL_FILELIST_COUNTER_FIELD_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/short_text.h"

// A rebuilt list line, kept in its parts: together they may pass 255
// characters, and no part of the line may be cut when it is written back.
struct BumpedLine {
  // What stands before the counter: the line's first 13 characters as they
  // stood when the name fills the name column as laid out; otherwise the line
  // up to the end of its name, filled with blanks to 13 columns, or followed
  // by one blank when the name reaches column 13 or further.
  ShortText name_column;
  ShortText counter;  // opening character, digits, closing character
  // What followed the old counter, leading blanks dropped. Not a ShortText:
  // with a template whose closing character also stands inside it, what
  // follows that character inside the template comes before the line's own
  // description, and together they may pass 255 characters.
  std::string description;
  int32_t value = 0;  // the counter's new value
};

// The new line is name_column, counter, one blank and description.
// Convenience for showing it: its first `max` characters.
ShortText BumpedLineHead(const BumpedLine& bumped, int max);
// The whole new line.
std::string BumpedLineText(const BumpedLine& bumped);

// True when the line is laid out in the name column: its first word (after
// any blanks or tabs; a blank or a tab ends it) ends by column 12 and only
// blanks follow it up to column 13. Its counter is then the text from column
// 14 on, and a raise keeps the first 13 columns as they are. Any other line
// has its counter read from what follows its first word, so that a raise
// neither splits the name nor goes into the description.
bool InNameColumn(std::string_view line);

// Rebuilds `line` with its counter raised by one, in the shape of
// `counter_template` (the COUNTER setting; "[00]": opening '[', closing ']', at
// least two digits). A line without a counter gets the template's own number
// plus one. Counters are read and raised in 32 bits.
//
// Returns false, building nothing, when the counter text is not a number
// ("[Shareware]", "[12" with no closing character, an empty template) or
// would pass 2147483647, and for a line that is one word of 255 characters,
// whose name may go on past what was read.
bool BumpCounter(const ShortText& counter_template, const ShortText& line, BumpedLine& bumped);

// Raises a line BumpCounter built once more, as BumpCounter would raise the
// line it stands for: the same parts around a counter one higher. False, with
// `bumped` as it was, when the counter would pass 2147483647.
bool BumpAgain(const ShortText& counter_template, BumpedLine& bumped);

#endif  // ZANDREL_FILELIST_COUNTER_FIELD_H_
