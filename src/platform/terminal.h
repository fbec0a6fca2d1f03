// The terminal that shows the text screen: the alternate screen while the
// program runs (on Windows a second console screen buffer), each cell drawn as
// its code page 437 glyph in its colours, and the terminal given back as it
// was found.
#ifndef ZANDREL_PLATFORM_TERMINAL_H_
#define ZANDREL_PLATFORM_TERMINAL_H_

#include <memory>

namespace crt {
struct TextScreen;
}

class Terminal {
 public:
  virtual ~Terminal() = default;

  // The size of the terminal on standard output; false when there is none.
  virtual bool Size(int& rows, int& cols) = 0;
  // Takes the terminal on standard output over: alternate screen, no echo, no
  // line-end translation. Never reads standard input (the log may come from
  // there). False, with nothing sent, when the terminal type is not known.
  virtual bool Open() = 0;
  // True when the open terminal shows colours.
  virtual bool HasColours() = 0;
  // Brings the terminal up to date with `screen`: the rows marked changed
  // (their marks are taken), the cursor and any bell rung since. Shows the
  // top-left 80x25 of a larger terminal and as much as fits of a smaller one;
  // after the terminal's size changed, everything is drawn afresh. Sends
  // nothing when nothing changed.
  virtual void Show(crt::TextScreen& screen) = 0;
  // Gives the terminal back: attributes, modes and cursor as found, and what
  // it showed before (a terminal without an alternate screen is cleared
  // instead). Nothing when none is open.
  virtual void Close() = 0;
};

std::unique_ptr<Terminal> NewHostTerminal();

#endif  // ZANDREL_PLATFORM_TERMINAL_H_
