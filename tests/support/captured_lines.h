// A console for tests: keeps the lines written to it, each ended by "\n".
#ifndef ZANDREL_TESTS_SUPPORT_CAPTURED_LINES_H_
#define ZANDREL_TESTS_SUPPORT_CAPTURED_LINES_H_

#include <string>
#include <string_view>
#include <utility>

#include "base/line_sink.h"

class CapturedLines : public LineSink {
 public:
  void WriteLine(std::string_view text) override {
    text_.append(text);
    text_ += '\n';
  }
  // What was written since the last call.
  std::string Take() { return std::exchange(text_, std::string()); }

 private:
  std::string text_;
};

#endif  // ZANDREL_TESTS_SUPPORT_CAPTURED_LINES_H_
