// Sent-file lines of the log: the word after the sent-file marker, cleaned to
// the characters a listed file name may hold, to be counted unless it has no
// extension or its extension is excluded.
#ifndef ZANDREL_LOG_DOWNLOAD_ENTRY_H_
#define ZANDREL_LOG_DOWNLOAD_ENTRY_H_

#include "base/settings_record.h"
#include "base/short_text.h"

// Examines one line of the count phase. True when it records a sent file that
// is to be counted: `name` is then the file's cleaned name, to be looked up in
// the file areas. False for a line without the marker, a name without a '.'
// and an excluded extension.
bool ExamineLogLine(const SettingsRecord& settings, const ShortText& line, ShortText& name);

// The word with every character other than '#', '-', '.', 0-9 and A-Z removed.
ShortText CleanFileName(const ShortText& word);

#endif  // ZANDREL_LOG_DOWNLOAD_ENTRY_H_
