/*
 * Links a text screen kept in memory to the terminal that may show it. A start method settles the
 * kind of device, Open takes the terminal over where that kind allows, Present copies the screen
 * out at a limited pace, and Close ends it. On a terminal the window service's pauses come back
 * through ShowEffectStep, which forces a present and then sleeps.
 */
#include "run/screen_device.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {

constexpr uint64_t kPresentEveryMillis = 40;
constexpr int kMaxClockStride = 64;

}  // namespace

bool TerminalSuitsScreen(bool is_terminal, const char* term, int rows, int cols) {
  if (!is_terminal || term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  return rows >= crt::kScreenRows && cols >= crt::kScreenCols;
}

void ScreenDevice::StartOnHost(Process& process, Terminal& terminal, Clock& clock) {
  terminal_ = &terminal;
  clock_ = &clock;
  int rows = 0, cols = 0;
  bool is_terminal = process.StdoutIsTerminal() && terminal.Size(rows, cols);
  kind_ = TerminalSuitsScreen(is_terminal, process.TerminalType(), rows, cols) ? Kind::kTerminal : Kind::kNone;
  crt::StartTextScreen(screen, false);
  crt::EffectPause pause;
  if (kind_ == Kind::kTerminal) pause = [this](int millis) { ShowEffectStep(millis); };
  crt::StartWindowService(windows, std::move(pause));
}

void ScreenDevice::StartModelOnly(bool monochrome, crt::EffectPause pause) {
  kind_ = Kind::kModelOnly;
  crt::StartTextScreen(screen, monochrome);
  crt::StartWindowService(windows, std::move(pause));
}

bool ScreenDevice::Open() {
  if (kind_ == Kind::kModelOnly) return true;
  if (kind_ != Kind::kTerminal || !terminal_->Open()) return false;
  terminal_open_ = true;
  screen.monochrome = !terminal_->HasColours();
  return true;
}

// The stride doubles while reads fall closer than a few milliseconds and
// halves when they fall further apart than the refresh pace, so slow lines (a
// long file list search) still see the terminal follow.
bool ScreenDevice::TimeToPresent() {
  // With a stride of 8 seven calls answer no unread, even if the 40 ms are over, and the eighth
  // reads the clock.
  if (--calls_to_next_read_ > 0) return false;
  uint64_t now = clock_->MonotonicMillis();
  uint64_t gap = now - last_read_;
  if (gap < 4 && clock_stride_ < kMaxClockStride) clock_stride_ *= 2;
  if (gap > kPresentEveryMillis && clock_stride_ > 1) clock_stride_ /= 2;
  calls_to_next_read_ = clock_stride_;
  last_read_ = now;
  return now - last_present_ >= kPresentEveryMillis;
}

// Each step of the growing effect is shown before the next is drawn.
void ScreenDevice::ShowEffectStep(int millis) {
  Present(true);
  clock_->SleepMillis(millis);
}

bool ScreenDevice::PresentDue() {
  if (kind_ == Kind::kModelOnly) return true;
  if (!terminal_open_) return false;
  // A yes is held until Present clears it: asked again, TimeToPresent might only count down its
  // stride and answer no, and the due present would slip.
  if (!present_due_) present_due_ = TimeToPresent();
  return present_due_;
}

void ScreenDevice::Present(bool force) {
  if (!terminal_open_ || !(force || PresentDue())) return;
  present_due_ = false;
  if (before_present_) before_present_();
  // Read after the callback, so the time spent on waiting drawing does not shorten the next
  // interval.
  last_present_ = clock_->MonotonicMillis();
  terminal_->Show(screen);
}

void ScreenDevice::Close() {
  if (!terminal_open_) return;
  // Cleared first, so a second Close does nothing and a later Present sends nothing.
  terminal_open_ = false;
  terminal_->Close();
}
