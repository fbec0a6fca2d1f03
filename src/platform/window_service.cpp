/*
 * Keeps a fixed pool of windows and a stack of those on display, and draws them into a TextScreen.
 * MakeWindow claims a pool place, DisplayWindow saves the screen state into the window and draws
 * over it, EraseTopWindow undoes that from the saved copy, and ReleaseWindow frees the place.
 * StartWindowService must come first, since it marks the places free and empties the stack.
 */
#include "platform/window_service.h"

#include <cstring>

namespace crt {

namespace {

bool LiesOnScreen(const ScreenRect& r) {
  return r.left >= 1 && r.top >= 1 && r.right <= kScreenCols && r.bottom <= kScreenRows && r.left <= r.right &&
         r.top <= r.bottom;
}

// For a window over columns 11 to 20 and rows 5 to 7, this is columns 21 to 22 of rows 6 to 7, and
// LowerShadow is columns 13 to 22 of row 8. A window one row high gives an empty rectangle here,
// which clipping drops.
ScreenRect RightShadow(const ScreenRect& r) { return ScreenRect{r.right + 1, r.top + 1, r.right + 2, r.bottom}; }

ScreenRect LowerShadow(const ScreenRect& r) { return ScreenRect{r.left + 2, r.bottom + 1, r.right + 2, r.bottom + 1}; }

// Step `step` of kEffectSteps: a rectangle centred on the window, the last
// one the window itself.
ScreenRect EffectStep(const ScreenRect& r, int step) {
  int width = r.right - r.left + 1;
  int height = r.bottom - r.top + 1;
  // Rounded up, so step 1 has at least one cell and step 8 the full size. A 10x3 window at column
  // 11, row 5 starts as 2x1 at column 15, row 6.
  int w = (width * step + kEffectSteps - 1) / kEffectSteps;
  int h = (height * step + kEffectSteps - 1) / kEffectSteps;
  int left = r.left + (width - w) / 2;
  int top = r.top + (height - h) / 2;
  return ScreenRect{left, top, left + w - 1, top + h - 1};
}

void Pause(const WindowService& service) {
  if (service.pause) service.pause(kEffectStepMillis);
}

void Grow(const WindowService& service, TextScreen& screen, const ScreenWindow& w) {
  int first = service.growing ? 1 : kEffectSteps;
  // Each step covers the one before, so nothing needs restoring in between. With the effect off,
  // only the full-size step is drawn.
  for (int step = first; step <= kEffectSteps; ++step) {
    if (step > first) Pause(service);
    FillRect(screen, EffectStep(w.rect, step), kBlank, w.attr);
  }
}

// The window's cells come back as the rectangles shrink; the last pause shows
// the smallest one before what lay beneath is whole again.
void Shrink(const WindowService& service, TextScreen& screen, const ScreenWindow& w) {
  if (service.growing) {
    for (int step = kEffectSteps - 1; step >= 1; --step) {
      CopyRect(screen, w.beneath, w.rect);
      FillRect(screen, EffectStep(w.rect, step), kBlank, w.attr);
      Pause(service);
    }
  }
  CopyRect(screen, w.beneath, w.rect);
}

void SaveTextWindow(ScreenWindow& w, const TextScreen& screen) {
  std::memcpy(w.beneath, screen.cells, sizeof w.beneath);
  w.old_window = screen.window;
  w.old_attr = screen.text_attr;
  w.old_row = screen.cursor_row;
  w.old_col = screen.cursor_col;
  w.old_cursor_visible = screen.cursor_visible;
}

void RestoreTextWindow(const ScreenWindow& w, TextScreen& screen) {
  screen.window = w.old_window;
  screen.text_attr = w.old_attr;
  screen.cursor_row = w.old_row;
  screen.cursor_col = w.old_col;
  screen.cursor_visible = w.old_cursor_visible;
}

}  // namespace

void StartWindowService(WindowService& service, EffectPause pause) {
  for (ScreenWindow& w : service.pool) w.in_use = false;
  service.depth = 0;
  service.shadows = true;
  service.growing = true;
  service.pause = pause;
}

bool MakeWindow(WindowService& service, WindowRef& ref, const ScreenRect& rect, uint8_t attr) {
  ref = nullptr;
  if (!LiesOnScreen(rect)) return false;
  for (ScreenWindow& w : service.pool) {
    if (w.in_use) continue;
    w.in_use = true;
    w.displayed = false;
    w.rect = rect;
    w.attr = attr;
    ref = &w;
    return true;
  }
  return false;
}

bool DisplayWindow(WindowService& service, TextScreen& screen, WindowRef ref) {
  if (ref == nullptr || ref->displayed || service.depth == kMaxWindows) return false;
  ScreenWindow& w = *ref;
  // Must come before Grow, which overwrites the cells being saved.
  SaveTextWindow(w, screen);
  Grow(service, screen, w);
  // Kept in the window because service.shadows may have changed by the time it is erased, and the
  // cells recoloured here must then be given back.
  w.shadowed = service.shadows && w.rect.right + 2 <= kScreenCols && w.rect.bottom < kScreenRows;
  if (w.shadowed) {
    RecolorRect(screen, RightShadow(w.rect), kShadowAttr);
    RecolorRect(screen, LowerShadow(w.rect), kShadowAttr);
  }
  SetTextWindow(screen, w.rect);
  screen.text_attr = w.attr;
  screen.cursor_visible = true;
  w.displayed = true;
  service.stack[service.depth++] = ref;
  return true;
}

WindowRef EraseTopWindow(WindowService& service, TextScreen& screen) {
  if (service.depth == 0) return nullptr;
  // Windows go in the reverse order of display: a saved copy fits the screen only once the windows
  // shown after it are gone.
  ScreenWindow& w = *service.stack[--service.depth];
  if (w.shadowed) {
    CopyRect(screen, w.beneath, RightShadow(w.rect));
    CopyRect(screen, w.beneath, LowerShadow(w.rect));
  }
  Shrink(service, screen, w);
  RestoreTextWindow(w, screen);
  w.displayed = false;
  // The place stays in use, so the caller can display the window again or pass it to
  // ReleaseWindow.
  return &w;
}

void ReleaseWindow(WindowRef& ref) {
  // A displayed window is still on the stack; freeing it would let MakeWindow give its place a new
  // rectangle while the old one is on screen.
  if (ref == nullptr || ref->displayed) return;
  ref->in_use = false;
  ref = nullptr;
}

}  // namespace crt
