// The system clock: the local date and time of day for the last-run stamp,
// and a monotonic clock for pacing the screen.
#ifndef ZANDREL_PLATFORM_CLOCK_H_
#define ZANDREL_PLATFORM_CLOCK_H_

#include <cstdint>
#include <memory>

struct ClockReading {
  int year, month, day;
  int hours, minutes, seconds;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time of day, read at one instant.
  virtual ClockReading Now() = 0;
  // Milliseconds from an arbitrary start; never goes back.
  virtual uint64_t MonotonicMillis() = 0;
  virtual void SleepMillis(int millis) = 0;
};

std::unique_ptr<Clock> NewHostClock();

#endif  // ZANDREL_PLATFORM_CLOCK_H_
