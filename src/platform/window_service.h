// The window service: rectangular windows on a stack over the text screen.
// Displaying one saves what lies beneath it and its shadow, draws it with the
// growing effect, gives it its shadow and makes it the text window; erasing the
// topmost gives all of that back. A pure model over crt::TextScreen: the pause
// between the effect's steps is the only way out, so the caller decides
// whether the steps are shown and how long they take.
#ifndef ZANDREL_PLATFORM_WINDOW_SERVICE_H_
#define ZANDREL_PLATFORM_WINDOW_SERVICE_H_

#include <cstdint>
#include <functional>

#include "platform/text_screen.h"

namespace crt {

inline constexpr int kMaxWindows = 8;
inline constexpr uint8_t kShadowAttr = 0x07;
inline constexpr int kEffectSteps = 8;
inline constexpr int kEffectStepMillis = 15;

struct ScreenWindow {
  bool in_use;
  bool displayed;
  bool shadowed;
  ScreenRect rect;
  uint8_t attr;
  // Taken when displayed: the screen beneath, and the text window, text
  // attribute and cursor in force just before.
  ScreenCells beneath;
  ScreenRect old_window;
  uint8_t old_attr;
  int old_row, old_col;
  bool old_cursor_visible;
};

// A window, or none (nullptr).
using WindowRef = ScreenWindow*;

// Called between two steps of the growing effect, with the pause in
// milliseconds; the screen holds the step just drawn.
using EffectPause = std::function<void(int millis)>;

struct WindowService {
  ScreenWindow pool[kMaxWindows];
  WindowRef stack[kMaxWindows];  // displayed windows, topmost last
  int depth;
  bool shadows;
  bool growing;
  EffectPause pause;  // empty: steps follow each other at once
};

// No windows; shadows and the growing effect on.
void StartWindowService(WindowService& service, EffectPause pause);

// Makes an unframed window over `rect` in `attr`, not cleared when displayed
// and not keeping its contents when erased. When no room is left (or the
// rectangle does not lie on the screen) `ref` becomes none and the result is
// false.
bool MakeWindow(WindowService& service, WindowRef& ref, const ScreenRect& rect, uint8_t attr);

// Shows `ref` on top: saves what lies beneath, grows it as blanks in its
// attribute, recolours its shadow (a band two columns wide on the right from
// its second row down, a row beneath from its third column to two past its
// right edge, given only when both fit on the screen with a row to spare
// below), makes it the text window with its attribute as text attribute and
// shows the cursor at its top-left corner. False, changing nothing, for none
// or a window already displayed.
bool DisplayWindow(WindowService& service, TextScreen& screen, WindowRef ref);

// Takes the topmost window away: its shadow cells, then its rectangle as the
// effect shrinks, get back what they held, and so do the text window, text
// attribute and cursor. Returns that window, or none when none is displayed.
WindowRef EraseTopWindow(WindowService& service, TextScreen& screen);

// Frees the window's place for another; none: nothing happens. `ref` becomes
// none. A displayed window is not released.
void ReleaseWindow(WindowRef& ref);

}  // namespace crt

#endif  // ZANDREL_PLATFORM_WINDOW_SERVICE_H_
