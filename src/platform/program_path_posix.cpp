/*
 * Takes the program's path from a non-empty ZANDREL_HOME, without looking whether the file exists,
 * or else from the /proc/self/exe link.
 */
#include "platform/program_path.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/dos_path.h"

namespace host {

bool ProgramPath(ShortText& path) {
  std::string program;
  if (const char* home = getenv("ZANDREL_HOME"); home && *home) {
    program = home;
    if (program.back() != '/') program += '/';
    program += "zandrel";
  } else {
    char buffer[PATH_MAX];
    // readlink adds no closing NUL, so the returned length marks the end.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return false;
    program.assign(buffer, static_cast<size_t>(n));
  }
  path.Assign(dos::ToDosForm(program));
  return true;
}

}  // namespace host
