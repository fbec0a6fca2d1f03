// The program's standard output as the run sees it: inside the output window
// while the screen is built, plain lines with the host's line end otherwise.
#ifndef ZANDREL_RUN_CONSOLE_OUTPUT_H_
#define ZANDREL_RUN_CONSOLE_OUTPUT_H_

#include <string_view>

// Writes `text` and a line end.
void ConsoleWriteLine(std::string_view text);

// Acts on a pending Ctrl-C or SIGTERM: writes "^C" and a line end, takes the
// screen down and exits with status 255. Returns when no break is pending.
void CheckBreak();

#endif  // ZANDREL_RUN_CONSOLE_OUTPUT_H_
