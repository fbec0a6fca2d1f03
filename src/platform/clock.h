// The system clock: local date and time of day, and a monotonic clock for pacing.
#ifndef ZANDREL_PLATFORM_CLOCK_H_
#define ZANDREL_PLATFORM_CLOCK_H_

#include <cstdint>

namespace host {

struct ClockReading {
  int year, month, day;
  int hours, minutes, seconds, hundredths;
};

ClockReading ReadClock();

// Milliseconds from an arbitrary start; never goes back.
uint64_t MonotonicMillis();
void SleepMillis(int millis);

}  // namespace host

#endif  // ZANDREL_PLATFORM_CLOCK_H_
