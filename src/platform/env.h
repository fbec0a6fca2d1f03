// Everything the program asks of its host, in one bundle handed to the run:
// the file system, the clock, the process and the terminal. The program runs
// on the host's own; tests hand it fakes and fault-injecting wrappers.
#ifndef ZANDREL_PLATFORM_ENV_H_
#define ZANDREL_PLATFORM_ENV_H_

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/terminal.h"

struct Env {
  FileSystem& files;
  Clock& clock;
  Process& process;
  Terminal& terminal;
};

#endif  // ZANDREL_PLATFORM_ENV_H_
