// The program's text screen and window service, and whether and how a
// terminal shows them. The progress screen draws on `screen`; the terminal
// follows at a steady pace, so drawing stays cheap however fast lines come.
#ifndef ZANDREL_RUN_SCREEN_DEVICE_H_
#define ZANDREL_RUN_SCREEN_DEVICE_H_

#include <cstdint>
#include <functional>

#include "platform/text_screen.h"
#include "platform/window_service.h"

class Clock;
class Process;
class Terminal;

// True when a terminal can show the screen: standard output is one, TERM
// names one that is not "dumb", and it has at least 80 columns and 25 rows.
bool TerminalSuitsScreen(bool is_terminal, const char* term, int rows, int cols);

class ScreenDevice {
 public:
  ScreenDevice() = default;
  // The effect's pauses come back to this object: it stays where it was made.
  ScreenDevice(const ScreenDevice&) = delete;
  ScreenDevice& operator=(const ScreenDevice&) = delete;

  // Starts both services on a blank screen and decides, once, whether the
  // terminal will show it. Sends nothing to the terminal.
  void StartOnHost(Process& process, Terminal& terminal, Clock& clock);
  // As StartOnHost, but the screen is shown nowhere and every pause of the
  // growing effect goes to `pause`: the screen as a model alone.
  void StartModelOnly(bool monochrome, crt::EffectPause pause);

  // Keeps the run on plain console lines whatever the terminal: for a log
  // typed at that same terminal, which the screen would stop echoing and
  // reading by lines (so Ctrl-D could not end it). Before Open.
  void StayPlain() {
    if (kind_ == Kind::kTerminal) kind_ = Kind::kNone;
  }

  // True when the screen is to be drawn for this run. Takes the terminal over
  // when one was chosen; false leaves the run on plain console lines.
  bool Open();

  // Brings the terminal up to date with the screen: at most every 40 ms, or
  // now when `force` (a window came or went, a read is about to wait).
  void Present(bool force);

  // True when a Present(false) now would reach the terminal, and always for
  // the model alone, whose every state may be looked at. Drawing that no one
  // will see can wait until this says so.
  bool PresentDue();

  // Called before the terminal is brought up to date, so what waited to be
  // drawn is drawn first.
  void SetBeforePresent(std::function<void()> before_present) { before_present_ = std::move(before_present); }

  // Gives the terminal back as it was found. Nothing when none is open.
  void Close();

  crt::TextScreen screen;
  crt::WindowService windows;

 private:
  enum class Kind { kNone, kModelOnly, kTerminal };

  bool TimeToPresent();
  void ShowEffectStep(int millis);

  Kind kind_ = Kind::kNone;
  Terminal* terminal_ = nullptr;
  Clock* clock_ = nullptr;
  bool terminal_open_ = false;
  uint64_t last_present_ = 0;
  std::function<void()> before_present_;
  bool present_due_ = false;  // TimeToPresent said yes and no present has followed
  // Reading the clock costs more than drawing a log line's fields, so while
  // lines come fast it is read only every `clock_stride_` calls.
  int clock_stride_ = 1;
  int calls_to_next_read_ = 1;
  uint64_t last_read_ = 0;
};

#endif  // ZANDREL_RUN_SCREEN_DEVICE_H_
