// The process's standard streams, exit and the break signals.
#ifndef ZANDREL_PLATFORM_CONSOLE_H_
#define ZANDREL_PLATFORM_CONSOLE_H_

#include <string_view>

namespace host {

// Writes straight to standard output, unbuffered, retrying on interruption.
void WriteStdout(std::string_view bytes);
// The host's own line end for plain console output ("\n" on POSIX).
std::string_view LineEnd();
bool StdoutIsTerminal();
[[noreturn]] void ExitProcess(int status);

// Ctrl-C (SIGINT) and SIGTERM set a flag instead of killing the process, so the
// run can stop at a safe point (never in the middle of a file rewrite).
void InstallBreakHandler();
bool BreakRequested();

// The value of an environment variable, or nullptr.
const char* GetEnv(const char* name);

}  // namespace host

#endif  // ZANDREL_PLATFORM_CONSOLE_H_
