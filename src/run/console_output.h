// The program's standard output as the run sees it: inside the output window
// while the screen is built, plain lines with the host's line end otherwise.
#ifndef ZANDREL_RUN_CONSOLE_OUTPUT_H_
#define ZANDREL_RUN_CONSOLE_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "base/line_sink.h"

class Process;
class ProgressScreen;

// The lines written in the output window are written again as plain lines
// before the first line written after the screen is taken down (the closing
// report): the screen lies on the terminal's alternate screen, and what
// scrolled past in it would be gone with it.
class ConsoleOutput : public LineSink {
 public:
  // Lines kept to be written again, at most: the last ones are kept.
  static constexpr size_t kKeptLines = 10000;

  ConsoleOutput(ProgressScreen& screen, Process& process) : screen_(screen), process_(process) {}
  void WriteLine(std::string_view text) override;

 private:
  void WritePlain(std::string_view text);

  ProgressScreen& screen_;
  Process& process_;
  std::deque<std::string> shown_;
  uint64_t not_kept_ = 0;
};

#endif  // ZANDREL_RUN_CONSOLE_OUTPUT_H_
