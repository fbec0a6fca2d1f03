#include "textutil/path_ops.h"

#include "textutil/text_ops.h"

ShortText ProgramDirectory(const ShortText& program_path) {
  if (program_path.Empty()) return ShortText();
  return WithTrailingBackslash(DirectoryOf(program_path));
}

bool IsRelativePath(std::string_view path) {
  if (path.empty() || path[0] == '\\' || path[0] == '/') return false;
  bool drive =
      path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return !drive;
}
