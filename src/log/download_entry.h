// Sent-file lines of the log: the word after the sent-file marker, cleaned to
// the characters a listed file name may hold, handed to the area search unless
// it has no extension or its extension is excluded.
#ifndef ZANDREL_LOG_DOWNLOAD_ENTRY_H_
#define ZANDREL_LOG_DOWNLOAD_ENTRY_H_

#include "textutil/short_text.h"

// Examines one line of the count phase. Leaves the cleaned name in CurrentLine
// when the marker was found.
void ExamineLogLine(const ShortText& line);

// The word with every character other than '#', '-', '.', 0-9 and A-Z removed.
ShortText CleanFileName(const ShortText& word);

#endif  // ZANDREL_LOG_DOWNLOAD_ENTRY_H_
