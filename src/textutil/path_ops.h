// Path operations that ask the file system: whether a plain file exists, and
// the directory the program's own files are kept in.
#ifndef ZANDREL_TEXTUTIL_PATH_OPS_H_
#define ZANDREL_TEXTUTIL_PATH_OPS_H_

#include "textutil/short_text.h"

// True only for an existing plain file: false for "", directories, missing
// paths and unmapped drives. Read-only and hidden files count.
bool FileExists(const ShortText& path);

// The directory of the program's settings and stamp files, in DOS form with a
// trailing backslash: ZANDREL_HOME when set, else the executable's directory;
// empty when neither is known (the files are then looked up in the current
// directory).
ShortText ProgramDirectory();

#endif  // ZANDREL_TEXTUTIL_PATH_OPS_H_
