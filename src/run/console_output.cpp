#include "run/console_output.h"

#include "platform/console.h"
#include "platform/text_screen.h"
#include "run/failure.h"
#include "run/progress_screen.h"
#include "run/screen_device.h"

void ConsoleWriteLine(std::string_view text) {
  if (ScreenIsBuilt()) {
    // The screen's own line end: CR to the window's edge, LF down (scrolling).
    crt::ConsoleWrite(Screen, text);
    crt::ConsoleWrite(Screen, "\r\n");
    PresentScreen(false);
    return;
  }
  host::WriteStdout(text);
  host::WriteStdout(host::LineEnd());
}

void CheckBreak() {
  if (!host::BreakRequested()) return;
  ConsoleWriteLine("^C");
  RunTeardown();
  host::ExitProcess(255);
}
