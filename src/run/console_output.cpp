#include "run/console_output.h"

#include "platform/process.h"
#include "run/progress_screen.h"

void ConsoleOutput::WriteLine(std::string_view text) {
  if (screen_.IsBuilt()) {
    screen_.WriteLine(text);
    return;
  }
  process_.WriteStdout(text);
  process_.WriteStdout(process_.LineEnd());
}
