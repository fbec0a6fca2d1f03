// The one way a failed file operation ends the run: the runtime error report
// on standard output and the error number as exit status.
#ifndef ZANDREL_RUN_FAILURE_H_
#define ZANDREL_RUN_FAILURE_H_

#include <cstdint>

// A place in the program, shown as "SSSS:OOOO": the high half names the
// operation's module, the low half the step within it.
constexpr uint32_t FailPlace(uint16_t module, uint16_t step) { return (uint32_t{module} << 16) | step; }

// Module numbers of the places.
enum : uint16_t {
  kPlaceSettings = 0x0001,
  kPlaceLastRun = 0x0002,
  kPlaceLog = 0x0003,
  kPlaceAreaSearch = 0x0004,
  kPlaceListRewrite = 0x0005,
};

// Writes "Runtime error NNN at SSSS:OOOO." and a line end straight to the
// process's standard output and exits with `code`. The screen, if it is shown,
// is taken down first so the terminal is left usable.
[[noreturn]] void RuntimeError(int code, uint32_t place);

// Ends the run when `code` (a DOS error number from the file layer) is not 0.
inline void CheckIo(int code, uint32_t place) {
  if (code != 0) RuntimeError(code, place);
}

// Called before the report is written; the screen registers its teardown here.
using TeardownHook = void (*)();
void SetTeardownHook(TeardownHook hook);
// Runs the registered teardown once, if any.
void RunTeardown();

#endif  // ZANDREL_RUN_FAILURE_H_
