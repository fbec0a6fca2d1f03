/*
 * Sends each line to the output window while the screen is built; afterwards it first writes the
 * kept window lines to standard output, then the new one.
 */
#include "run/console_output.h"

#include "platform/process.h"
#include "run/progress_screen.h"

void ConsoleOutput::WriteLine(std::string_view text) {
  if (screen_.IsBuilt()) {
    screen_.WriteLine(text);
    shown_.emplace_back(text);
    // After 10,003 window lines the first 3 are gone and not_kept_ is 3.
    if (shown_.size() > kKeptLines) {
      shown_.pop_front();
      ++not_kept_;
    }
    return;
  }
  if (not_kept_ > 0) {
    WritePlain(" (" + std::to_string(not_kept_) + " lines shown before these are not written again)");
    not_kept_ = 0;
  }
  for (const std::string& line : shown_) WritePlain(line);
  shown_.clear();
  WritePlain(text);
}

void ConsoleOutput::WritePlain(std::string_view text) { process_.WriteStdoutLine(text); }
