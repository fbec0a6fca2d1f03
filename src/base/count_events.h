// What counting tells the run as it goes, for the run to show: the layers
// that count never write to the console themselves.
#ifndef ZANDREL_BASE_COUNT_EVENTS_H_
#define ZANDREL_BASE_COUNT_EVENTS_H_

#include <string_view>

class CountEvents {
 public:
  virtual ~CountEvents() = default;
  // A line was raised: its first characters, as it will stand in its list.
  virtual void Echo(std::string_view line) = 0;
  // Something the sysop should know that does not stop the run, in a
  // sentence of its own.
  virtual void Note(std::string_view text) = 0;
};

#endif  // ZANDREL_BASE_COUNT_EVENTS_H_
