// The directory the program's own files are kept in.
#ifndef ZANDREL_TEXTUTIL_PATH_OPS_H_
#define ZANDREL_TEXTUTIL_PATH_OPS_H_

#include "base/short_text.h"

// The directory of `program_path` (the running program file's full path, in
// DOS form) with a trailing backslash; empty when the path is, so that the
// program's files are then looked up in the current directory.
ShortText ProgramDirectory(const ShortText& program_path);

#endif  // ZANDREL_TEXTUTIL_PATH_OPS_H_
