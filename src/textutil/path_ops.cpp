#include "textutil/path_ops.h"

#include "platform/files.h"
#include "platform/program_path.h"
#include "textutil/text_ops.h"

bool FileExists(const ShortText& path) {
  if (path.Empty()) return false;
  return dos::IsPlainFile(path);
}

ShortText ProgramDirectory() {
  ShortText program;
  if (!host::ProgramPath(program)) return ShortText();
  return WithTrailingBackslash(DirectoryOf(program));
}
