#include "textutil/path_ops.h"

#include "textutil/text_ops.h"

std::string ProgramDirectory(std::string_view program_path) {
  if (program_path.empty()) return std::string();
  // DirectoryOf: up to the last path delimiter (NUL, ':' or '\'), keeping it
  // for a drive's root or the root itself.
  size_t at = program_path.find_last_of(std::string_view("\0:\\", 3));
  std::string directory;
  if (at == 0) {
    directory = program_path.substr(0, 1);
  } else if (at != std::string_view::npos) {
    bool kept = program_path[at] != '\\' || program_path[at - 1] == ':';
    directory = program_path.substr(0, kept ? at + 1 : at);
  }
  // WithTrailingBackslash, which a path of any length has room for.
  if (directory.empty()) return directory;
  char last = directory.back();
  if (last != '\\' && last != ':' && last != '\0') directory += '\\';
  return directory;
}

bool IsRelativePath(std::string_view path) {
  if (path.empty() || path[0] == '\\' || path[0] == '/') return false;
  bool drive =
      path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return !drive;
}
