// Where the run's console lines go: the raised lines and the closing report.
// While the progress screen is up they scroll in its output window, otherwise
// they are plain lines on standard output.
#ifndef ZANDREL_BASE_LINE_SINK_H_
#define ZANDREL_BASE_LINE_SINK_H_

#include <string_view>

class LineSink {
 public:
  virtual ~LineSink() = default;
  // Writes `text` and a line end.
  virtual void WriteLine(std::string_view text) = 0;
};

#endif  // ZANDREL_BASE_LINE_SINK_H_
