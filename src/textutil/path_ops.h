// The directory the program's own files are kept in, and how a path is taken.
#ifndef ZANDREL_TEXTUTIL_PATH_OPS_H_
#define ZANDREL_TEXTUTIL_PATH_OPS_H_

#include <string>
#include <string_view>

// The directory of `program_path` (the running program file's full path, in
// DOS form) with a trailing backslash, as DirectoryOf and
// WithTrailingBackslash make it but of any length; empty when the path is,
// so that the program's files are then looked up in the current directory.
std::string ProgramDirectory(std::string_view program_path);

// `directory` (ending in a backslash, a colon or nothing, as
// WithTrailingBackslash leaves it) followed by `name`: a path of any length.
inline std::string PathIn(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += name;
  return path;
}

// True for a path taken from the working directory: it has no drive letter
// and begins with no '\' or '/' ("logs\activity.log", "areas.lst").
bool IsRelativePath(std::string_view path);

#endif  // ZANDREL_TEXTUTIL_PATH_OPS_H_
