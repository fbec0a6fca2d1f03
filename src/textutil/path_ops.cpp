#include "textutil/path_ops.h"

#include "textutil/text_ops.h"

ShortText ProgramDirectory(const ShortText& program_path) {
  if (program_path.Empty()) return ShortText();
  return WithTrailingBackslash(DirectoryOf(program_path));
}
