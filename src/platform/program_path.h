// Where the running program's own files are kept.
#ifndef ZANDREL_PLATFORM_PROGRAM_PATH_H_
#define ZANDREL_PLATFORM_PROGRAM_PATH_H_

#include "textutil/short_text.h"

namespace host {

// The full path of the program file in DOS form ('\' separators). When
// ZANDREL_HOME is set, a program file in that directory is reported instead,
// so one installed binary can serve a board kept elsewhere. False when the
// system does not say.
bool ProgramPath(ShortText& path);

}  // namespace host

#endif  // ZANDREL_PLATFORM_PROGRAM_PATH_H_
