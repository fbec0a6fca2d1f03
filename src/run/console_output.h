// The program's standard output as the run sees it: inside the output window
// while the screen is built, plain lines with the host's line end otherwise.
#ifndef ZANDREL_RUN_CONSOLE_OUTPUT_H_
#define ZANDREL_RUN_CONSOLE_OUTPUT_H_

#include <string_view>

#include "base/line_sink.h"

class Process;
class ProgressScreen;

class ConsoleOutput : public LineSink {
 public:
  ConsoleOutput(ProgressScreen& screen, Process& process) : screen_(screen), process_(process) {}
  void WriteLine(std::string_view text) override;

 private:
  ProgressScreen& screen_;
  Process& process_;
};

#endif  // ZANDREL_RUN_CONSOLE_OUTPUT_H_
