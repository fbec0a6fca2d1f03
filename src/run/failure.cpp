/*
 * Ends the process on a failed operation: the registered teardown runs first, then the report goes
 * to standard output, and the code becomes the exit status.
 */
#include "run/failure.h"

#include <cstdio>

#include "platform/console.h"

namespace {
TeardownHook teardown = nullptr;
}

void SetTeardownHook(TeardownHook hook) { teardown = hook; }

void RunTeardown() {
  if (TeardownHook hook = teardown) {
    teardown = nullptr;  // a failure inside the teardown must not loop
    hook();
  }
}

void RuntimeError(int code, uint32_t place) {
  RunTeardown();
  char report[64];
  // Code 3 at place 0x00030002 gives "Runtime error 003 at 0003:0002."
  int n = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.", code & 0xFFFF, place >> 16,
                        place & 0xFFFF);
  host::WriteStdout(std::string_view(report, n));
  host::WriteStdout(host::LineEnd());
  host::ExitProcess(code);
}
