#include "run/screen_device.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/terminal.h"

crt::TextScreen Screen;
crt::WindowService Windows;

namespace {

enum class Device { kNone, kModelOnly, kTerminal };

constexpr uint64_t kPresentEveryMillis = 40;
constexpr int kMaxClockStride = 64;

Device device = Device::kNone;
bool terminal_open = false;
uint64_t last_present = 0;
BeforePresentHook before_present = nullptr;
bool present_due = false;  // TimeToPresent said yes and no present has followed

// Reading the clock costs more than drawing a log line's fields, so while
// lines come fast it is read only every `clock_stride` calls. The stride
// doubles while reads fall closer than a few milliseconds and halves when
// they fall further apart than the refresh pace, so slow lines (a long file
// list search) still see the terminal follow.
int clock_stride = 1;
int calls_to_next_read = 1;
uint64_t last_read = 0;

bool TimeToPresent() {
  if (--calls_to_next_read > 0) return false;
  uint64_t now = host::MonotonicMillis();
  uint64_t gap = now - last_read;
  if (gap < 4 && clock_stride < kMaxClockStride) clock_stride *= 2;
  if (gap > kPresentEveryMillis && clock_stride > 1) clock_stride /= 2;
  calls_to_next_read = clock_stride;
  last_read = now;
  return now - last_present >= kPresentEveryMillis;
}

// Each step of the growing effect is shown before the next is drawn.
void ShowEffectStep(int millis) {
  PresentScreen(true);
  host::SleepMillis(millis);
}

}  // namespace

bool TerminalSuitsScreen(bool is_terminal, const char* term, int rows, int cols) {
  if (!is_terminal || term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  return rows >= crt::kScreenRows && cols >= crt::kScreenCols;
}

void StartScreenDevice() {
  int rows = 0, cols = 0;
  bool is_terminal = host::StdoutIsTerminal() && host::TerminalSize(rows, cols);
  device = TerminalSuitsScreen(is_terminal, host::GetEnv("TERM"), rows, cols) ? Device::kTerminal : Device::kNone;
  crt::StartTextScreen(Screen, false);
  crt::StartWindowService(Windows, device == Device::kTerminal ? ShowEffectStep : nullptr);
}

void StartScreenModelOnly(bool monochrome, crt::EffectPause pause) {
  device = Device::kModelOnly;
  crt::StartTextScreen(Screen, monochrome);
  crt::StartWindowService(Windows, pause);
}

bool OpenScreenDevice() {
  if (device == Device::kModelOnly) return true;
  if (device != Device::kTerminal || !host::OpenTerminal()) return false;
  terminal_open = true;
  Screen.monochrome = !host::TerminalHasColours();
  return true;
}

void SetBeforePresentHook(BeforePresentHook hook) { before_present = hook; }

bool PresentDue() {
  if (device == Device::kModelOnly) return true;
  if (!terminal_open) return false;
  if (!present_due) present_due = TimeToPresent();
  return present_due;
}

void PresentScreen(bool force) {
  if (!terminal_open || !(force || PresentDue())) return;
  present_due = false;
  if (before_present) before_present();
  last_present = host::MonotonicMillis();
  host::ShowOnTerminal(Screen);
}

void CloseScreenDevice() {
  if (!terminal_open) return;
  terminal_open = false;
  host::CloseTerminal();
}
