// The directory the program's own files are kept in, and how a path is taken.
#ifndef ZANDREL_TEXTUTIL_PATH_OPS_H_
#define ZANDREL_TEXTUTIL_PATH_OPS_H_

#include <string_view>

#include "base/short_text.h"

// The directory of `program_path` (the running program file's full path, in
// DOS form) with a trailing backslash; empty when the path is, so that the
// program's files are then looked up in the current directory.
ShortText ProgramDirectory(const ShortText& program_path);

// True for a path taken from the working directory: it has no drive letter
// and begins with no '\' or '/' ("logs\activity.log", "areas.lst").
bool IsRelativePath(std::string_view path);

#endif  // ZANDREL_TEXTUTIL_PATH_OPS_H_
