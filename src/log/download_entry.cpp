#include "log/download_entry.h"

// Counting of sent files is not built yet: every line is passed over.
void ExamineLogLine(const ShortText&) {}

ShortText CleanFileName(const ShortText& word) { return word; }
