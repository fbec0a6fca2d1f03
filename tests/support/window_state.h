// What a text screen holds besides its cells: the text window, its text
// attribute and the cursor, as one value that a test compares whole and that
// prints every field when it differs.
#ifndef ZANDREL_TESTS_SUPPORT_WINDOW_STATE_H_
#define ZANDREL_TESTS_SUPPORT_WINDOW_STATE_H_

#include <cstdint>
#include <ostream>

#include "platform/text_screen.h"

struct WindowState {
  int left, top, right, bottom;  // the text window, edges included
  int text_attr;
  int cursor_row, cursor_col;
  bool cursor_visible;

  bool operator==(const WindowState&) const = default;
};

inline WindowState WindowStateOf(const crt::TextScreen& screen) {
  return WindowState{screen.window.left, screen.window.top, screen.window.right, screen.window.bottom,
                     screen.text_attr,   screen.cursor_row, screen.cursor_col,   screen.cursor_visible};
}

inline void PrintTo(const WindowState& state, std::ostream* out) {
  *out << "window " << state.left << "," << state.top << "-" << state.right << "," << state.bottom << " attr 0x"
       << std::hex << state.text_attr << std::dec << " cursor " << state.cursor_row << "," << state.cursor_col
       << (state.cursor_visible ? " shown" : " hidden");
}

#endif  // ZANDREL_TESTS_SUPPORT_WINDOW_STATE_H_
