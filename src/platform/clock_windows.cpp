/*
 * Serves the same clock from Win32 calls, with no state kept.
 */
#include <windows.h>

#include "platform/clock.h"

namespace {

class WindowsClock : public Clock {
 public:
  ClockReading Now() override {
    SYSTEMTIME local;
    GetLocalTime(&local);
    return ClockReading{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
  }

  uint64_t MonotonicMillis() override { return GetTickCount64(); }

  // A DWORD made from -1 equals INFINITE and would never wake, so negative waits become 0.
  void SleepMillis(int millis) override { Sleep(static_cast<DWORD>(millis < 0 ? 0 : millis)); }
};

}  // namespace

std::unique_ptr<Clock> NewHostClock() { return std::make_unique<WindowsClock>(); }
