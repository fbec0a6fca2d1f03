// What counting tells the run, kept for tests: the echoed lines, each ended
// by "\n", and the notes.
#ifndef ZANDREL_TESTS_SUPPORT_CAPTURED_EVENTS_H_
#define ZANDREL_TESTS_SUPPORT_CAPTURED_EVENTS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/count_events.h"

class CapturedEvents : public CountEvents {
 public:
  void Echo(std::string_view line) override {
    echoes_.append(line);
    echoes_ += '\n';
  }
  void Note(std::string_view text) override { notes.emplace_back(text); }
  // The echoes since the last call.
  std::string Take() { return std::exchange(echoes_, std::string()); }

  std::vector<std::string> notes;

 private:
  std::string echoes_;
};

#endif  // ZANDREL_TESTS_SUPPORT_CAPTURED_EVENTS_H_
