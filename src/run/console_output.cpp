#include "run/console_output.h"

#include "platform/console.h"
#include "run/failure.h"

void ConsoleWriteLine(std::string_view text) {
  host::WriteStdout(text);
  host::WriteStdout(host::LineEnd());
}

void CheckBreak() {
  if (!host::BreakRequested()) return;
  ConsoleWriteLine("^C");
  RunTeardown();
  host::ExitProcess(255);
}
