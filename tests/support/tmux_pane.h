// A shell in a pane of a tmux server of its own, for tests that look at the
// program in a real terminal: type into it, read back its text, its cells
// with their colours, and the state of the terminal.
#ifndef ZANDREL_TESTS_SUPPORT_TMUX_PANE_H_
#define ZANDREL_TESTS_SUPPORT_TMUX_PANE_H_

#include <functional>
#include <string>
#include <vector>

#include "support/temp_board.h"

// One cell as the terminal shows it. Colours: -1 the terminal's default,
// 0-7 as SGR numbers them (1 red, 4 blue, 7 white), 8-15 their bright forms.
struct TermCell {
  char32_t ch = U' ';
  int fg = -1, bg = -1;
  bool bold = false;
};
using TermRows = std::vector<std::vector<TermCell>>;

class TmuxPane {
 public:
  // The tmux program on PATH, or empty when there is none.
  static std::string FindTmux();

  // Starts `sh` with the prompt "$ " in the board's directory, in a
  // `cols` x `rows` pane whose TERM is "screen", in a UTF-8 locale. The
  // variable Z holds the path of the program under test.
  TmuxPane(const TempBoard& board, int cols, int rows);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Types `line` and presses Enter.
  void Type(const std::string& line);
  // Sends one key by tmux's name for it ("C-c").
  void Press(const std::string& key);
  // Resizes the window and waits until the pane's terminal has the new size
  // (tmux passes it on a moment later), so the program has been told.
  bool Resize(int cols, int rows);

  // What the pane shows, trailing blanks and empty lines left out.
  std::string Text();
  // Every cell of the pane.
  TermRows Cells();
  // A tmux format expanded for the pane ("#{alternate_on}").
  std::string Format(const std::string& format);

  // Polls Text() until `done` holds; false after 20 seconds. `text` holds the
  // last text read either way.
  bool WaitFor(const std::function<bool(const std::string&)>& done, std::string& text);
  bool WaitForText(const std::string& part, std::string& text);

 private:
  std::string Tmux(const std::vector<std::string>& args);
  const TempBoard& board_;
  std::string tmux_;
  std::string socket_;
};

// The cells of tmux's `capture-pane -e -N -p` output.
TermRows ParseCapture(const std::string& capture);

#endif  // ZANDREL_TESTS_SUPPORT_TMUX_PANE_H_
