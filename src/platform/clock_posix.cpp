/*
 * Serves wall-clock time, a monotonic count and sleeping from POSIX calls, keeping no state
 * between them.
 */
#include <errno.h>
#include <time.h>

#include "platform/clock.h"

namespace {

class PosixClock : public Clock {
 public:
  ClockReading Now() override {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour,        local.tm_min,     local.tm_sec};
  }

  uint64_t MonotonicMillis() override {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec / 1000000);
  }

  void SleepMillis(int millis) override {
    // 1500 becomes 1 s and 500000000 ns, as tv_nsec must stay below one billion.
    struct timespec left = {millis / 1000, (millis % 1000) * 1000000L};
    // An interrupting signal leaves the unslept time in `left`, so the loop resumes with the
    // remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

std::unique_ptr<Clock> NewHostClock() { return std::make_unique<PosixClock>(); }
