// The progress screen in a real terminal: the program runs in a tmux pane,
// its log fed through a pipe the test holds open, so the screen can be looked
// at mid-run, cell by cell with its colours, and again after the run.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/cp437_glyphs.h"
#include "support/screen_map.h"
#include "support/temp_board.h"
#include "support/tmux_pane.h"

namespace {

constexpr uint8_t kColour = 0x1F;
const std::string kBefore = "$ echo BEFORE-MARK\nBEFORE-MARK\n";
const std::string kBanner = " Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers";

// A line as the 80-column pane shows it, broken where it runs past the edge
// (blanks that end a row are not shown).
std::string Wrapped(const std::string& line) {
  std::string text;
  for (size_t at = 0; at < line.size(); at += 80) {
    std::string row = line.substr(at, 80);
    row.erase(row.find_last_not_of(' ') + 1);
    text += row + "\n";
  }
  return text;
}

// What a run on a log read from a pipe says on standard error at its end.
const std::string kPipeNote = Wrapped(
    "zandrel: the log is read from a pipe or a terminal, where no place can be kept; the lines logged after "
    "01/01/80 00:00 are counted");

// The writing end of a named pipe the program reads its log from.
class LogPipe {
 public:
  explicit LogPipe(const std::string& path) : path_(path) { mkfifo(path.c_str(), 0600); }
  ~LogPipe() { Close(); }
  // Opens once the program has the pipe open for reading; false after 20 s.
  bool Open() {
    for (int tries = 0; tries < 400 && fd_ < 0; ++tries) {
      fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ < 0 && errno == ENXIO) usleep(50000);
    }
    if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return fd_ >= 0;
  }
  void Write(const std::string& bytes) { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// How the pane shows an attribute byte with TERM=screen: eight colours, the
// bright ones as bold.
struct Look {
  int fg, bg;
  bool bright;
};
Look LookOf(uint8_t attr) {
  static const int kSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // DOS numbers blue first, SGR red first
  return Look{kSgr[attr & 7], kSgr[(attr >> 4) & 7], (attr & 8) != 0};
}

std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
  return out;
}

// Every cell of the pane's top-left 80x25 that differs from `want`, in glyph
// or in colour. Row 1's wording is free; only its colours count.
std::string Differences(const TermRows& got, const crt::ScreenCells& want) {
  std::string report;
  int shown = 0;
  for (int row = 0; row < crt::kScreenRows; ++row) {
    for (int col = 0; col < crt::kScreenCols; ++col) {
      TermCell cell;
      if (row < int(got.size()) && col < int(got[row].size())) cell = got[row][col];
      const crt::ScreenCell& w = want[row][col];
      char32_t glyph = crt::Cp437Glyph(w.ch);
      Look look = LookOf(w.attr);
      bool same_glyph = cell.ch == glyph || (row == 0 && cell.ch < 0x80);
      bool same_look = cell.fg % 8 == look.fg && cell.bg == look.bg && (cell.bold || cell.fg >= 8) == look.bright;
      if (same_glyph && same_look) continue;
      if (++shown > 12) return report + "...\n";
      char line[160];
      std::snprintf(line, sizeof line, "%d,%d: got '%s' fg %d bg %d bold %d, want '%s' attr %02X\n", row + 1, col + 1,
                    Utf8(cell.ch).c_str(), cell.fg, cell.bg, cell.bold, Utf8(glyph).c_str(), w.attr);
      report += line;
    }
  }
  return report;
}

std::string RowText(const TermRows& rows, int row) {
  std::string text;
  if (row <= int(rows.size())) {
    for (const TermCell& c : rows[row - 1]) text += Utf8(c.ch);
  }
  return text;
}

class ScreenTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TmuxPane::FindTmux().empty()) {
      GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it): the screen is not checked "
                      "in a real terminal";
    }
  }
  // Starts a shell in an 80x25 pane that has shown a line of its own.
  void StartPane() {
    pane_ = std::make_unique<TmuxPane>(board_, 80, 25);
    std::string text;
    ASSERT_TRUE(pane_->WaitForText("$", text)) << text;
    pane_->Type("echo BEFORE-MARK");
    ASSERT_TRUE(pane_->WaitFor([](const std::string& t) { return t == kBefore + "$"; }, text)) << text;
  }
  // Waits for the shell's "status=N" line after the program, and the prompt.
  std::string WaitForExit() {
    std::string text;
    EXPECT_TRUE(pane_->WaitFor(
        [](const std::string& t) { return t.find("status=") != std::string::npos && t.back() == '$'; }, text))
        << text;
    return text;
  }
  // The terminal is back on the shell's screen with a visible cursor.
  void ExpectTerminalGivenBack() { EXPECT_EQ(pane_->Format("#{alternate_on} #{cursor_flag}"), "0 1"); }
  void WriteBoard(const std::string& log) {
    board_.WriteSettings(log);
    board_.Write("areas.lst", "FILES\r\n");
    board_.Write("FILES/files.bbs", "FOO.ZIP      A nice file\r\nBAR.ZIP      Another file\r\n");
  }
  // Runs the program in the pane on a log it reads from a named pipe that the
  // test writes (log_), and waits until its screen shows the start point.
  void StartOnLogPipe() {
    WriteBoard("");
    log_ = std::make_unique<LogPipe>(board_.Path("log.fifo"));
    ASSERT_NO_FATAL_FAILURE(StartPane());
    pane_->Type("$Z < log.fifo; echo status=$?");
    ASSERT_TRUE(log_->Open());
    std::string text;
    ASSERT_TRUE(pane_->WaitForText("Analysing Logfile from", text)) << text;
  }
  TempBoard board_;
  std::unique_ptr<TmuxPane> pane_;
  std::unique_ptr<LogPipe> log_;
};

TEST_F(ScreenTmuxTest, ShowsTheScreenMidRunAndGivesTheTerminalBack) {
  // Before the first line only the start point shows.
  ASSERT_NO_FATAL_FAILURE(StartOnLogPipe());
  std::string text;
  crt::ScreenCells map;
  TermRows cells = pane_->Cells();
  DrawScreenMap(map, kColour, "", kMapFirstStartPoint);
  EXPECT_EQ(Differences(cells, map), "");
  EXPECT_EQ(RowText(cells, 1).substr(0, 9), " Zandrel ");
  EXPECT_EQ(pane_->Format("#{alternate_on} #{cursor_flag} #{cursor_x},#{cursor_y}"), "1 1 3,9");

  log_->Write("12/16/26 10:00 Node 1 logon\r\n12/16/26 10:01 Sent FOO.ZIP\r\n12/16/26 10:02 Sent BAR.ZIP\r\n");
  // Both raises are written to the list before the log is waited on again.
  ASSERT_TRUE(pane_->WaitForText("Hits    :     2", text)) << text;
  cells = pane_->Cells();
  std::string cursor = pane_->Format("#{cursor_x},#{cursor_y}");

  log_->Close();
  text = WaitForExit();
  // The raised lines echoed in the output window are the lines now in the list.
  std::string list = board_.Read("FILES/files.bbs");
  std::string foo = list.substr(0, list.find('\r'));
  std::string bar = list.substr(foo.size() + 2, list.find('\r', foo.size() + 2) - foo.size() - 2);
  // Waiting on the log, the fields show every line read and every raise
  // written.
  PutText(map, 4, 55, "Targets :     2", kColour);
  PutText(map, 5, 7, "Current LogFile date/Time : 12/16/26 10:02", kColour);
  PutText(map, 5, 55, "Hits    :     2", kColour);
  PutText(map, 6, 7, "Analysing Logfile Line    :     3", kColour);
  PutText(map, 10, 4, " " + foo, kColour);
  PutText(map, 11, 4, " " + bar, kColour);
  EXPECT_EQ(Differences(cells, map), "");
  EXPECT_EQ(cursor, "3,11") << "the cursor waits on the output window's next row";

  // The raised lines scrolled past on the alternate screen, gone with it:
  // they are written again ahead of the closing report, to be read after.
  EXPECT_EQ(text, kBefore + "$ $Z < log.fifo; echo status=$?\n " + foo + "\n " + bar + "\n\n" + kBanner +
                      "\n\n 2 Files Updated ....\n" + kPipeNote + "status=0\n$");
  ExpectTerminalGivenBack();
  EXPECT_EQ(pane_->Format("#{cursor_x},#{cursor_y}"), "2,12");
}

TEST_F(ScreenTmuxTest, RuntimeErrorLeavesAUsableTerminalWithTheReport) {
  WriteBoard("missing.log");
  ASSERT_NO_FATAL_FAILURE(StartPane());
  pane_->Type("$Z; echo status=$?");
  std::string text = WaitForExit();
  // Why it failed comes after the terminal is given back, where it stays.
  EXPECT_EQ(text,
            kBefore + "$ $Z; echo status=$?\nRuntime error 002 at 0003:0001.\n" +
                Wrapped("zandrel: reading the log: cannot open missing.log (" + board_.Path("missing.log") +
                        "): No such file or directory") +
                Wrapped("zandrel: missing.log is relative, so it was looked for from the working directory, "
                        "here " +
                        board_.dir() + " (cron starts a job in the home directory): give it as an absolute path") +
                "status=2\n$");
  ExpectTerminalGivenBack();
  // Typed keys echo again and line ends go back to the left edge.
  pane_->Type("echo typed-OK");
  ASSERT_TRUE(
      pane_->WaitFor([](const std::string& t) { return t.size() > 2 && t.substr(t.size() - 2) == "\n$"; }, text));
  EXPECT_EQ(text.substr(text.find("status=2")), "status=2\n$ echo typed-OK\ntyped-OK\n$");
}

TEST_F(ScreenTmuxTest, ALogTypedAtTheTerminalSaysHowToEndIt) {
  // The screen stays down: it would hide what is typed and keep Ctrl-D from
  // ending it.
  WriteBoard("");
  ASSERT_NO_FATAL_FAILURE(StartPane());
  pane_->Type("$Z; echo status=$?");
  const std::string note = Wrapped(
      "zandrel: LOGFILE is not set in ZANDREL.CFG, so the log is read from standard input: type or paste its "
      "lines, then end it with Ctrl-D at the start of a line (Ctrl-C stops the run)");
  std::string text;
  ASSERT_TRUE(pane_->WaitForText(note.substr(note.size() - 30, 29), text)) << text;
  pane_->Type("12/16/26 10:01 Sent FOO.ZIP");
  pane_->Press("C-d");
  text = WaitForExit();
  EXPECT_EQ(text, kBefore + "$ $Z; echo status=$?\n" + note + "12/16/26 10:01 Sent FOO.ZIP\n" +
                      " FOO.ZIP      [01] A nice file\n\n" + kBanner + "\n\n 1 Files Updated ....\n" + kPipeNote +
                      "status=0\n$");
  EXPECT_EQ(pane_->Format("#{alternate_on}"), "0");
}

// A list line holding escapes that would set the terminal's title and clear
// it: the screen draws their glyphs (a bell in the line rings, as the output
// window's console does), and the line written again after it shows '?' for
// each control byte, so the terminal does none of it.
TEST_F(ScreenTmuxTest, ControlBytesOfAListLineNeverReachTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(StartOnLogPipe());
  std::string title = pane_->Format("#{pane_title}");
  const std::string escapes = "\x1b]0;owned\x07\x1b[2J\x1b[H";
  board_.Write("FILES/files.bbs", "FOO.ZIP      [07] " + escapes + " x\r\n");
  log_->Write("12/16/26 10:01 Sent FOO.ZIP\r\n");
  std::string text;
  ASSERT_TRUE(pane_->WaitForText("Hits    :     1", text)) << text;
  std::string row = RowText(pane_->Cells(), 10);
  EXPECT_NE(row.find(" FOO.ZIP      [08] \u2190]0;owned\u2190[2J\u2190[H x "), std::string::npos) << row;

  log_->Close();
  text = WaitForExit();
  EXPECT_EQ(text, kBefore + "$ $Z < log.fifo; echo status=$?\n FOO.ZIP      [08] ?]0;owned??[2J?[H x\n\n" + kBanner +
                      "\n\n 1 Files Updated ....\n" + kPipeNote + "status=0\n$");
  EXPECT_EQ(pane_->Format("#{pane_title}"), title);
  EXPECT_EQ(board_.Read("FILES/files.bbs"), "FOO.ZIP      [08] " + escapes + " x\r\n");
}

TEST_F(ScreenTmuxTest, BreakWhileTheLogWaitsGivesTheTerminalBack) {
  ASSERT_NO_FATAL_FAILURE(StartOnLogPipe());
  std::string text;
  pane_->Press("C-c");
  text = WaitForExit();
  EXPECT_EQ(text, kBefore + "$ $Z < log.fifo; echo status=$?\n" + kPipeNote + "status=255\n$");
  ExpectTerminalGivenBack();
}

TEST_F(ScreenTmuxTest, ResizeNeitherEndsNorGarblesTheRun) {
  ASSERT_NO_FATAL_FAILURE(StartOnLogPipe());
  std::string text;
  std::string title = RowText(pane_->Cells(), 1);

  // A smaller terminal shows the top-left of the screen.
  ASSERT_TRUE(pane_->Resize(60, 20));
  log_->Write("12/16/26 10:00 Node 1 logon\r\n");
  std::string shade;
  for (int i = 0; i < 60; ++i) shade += Utf8(crt::Cp437Glyph(kMapShade));
  ASSERT_TRUE(pane_->WaitFor(
      [&](const std::string& t) {
        return t.find("Line    :     1") != std::string::npos && t.find(title.substr(0, 60) + "\n" + shade + "\n") == 0;
      },
      text))
      << text;

  crt::ScreenCells map;
  DrawScreenMap(map, kColour, "", kMapFirstStartPoint);
  PutText(map, 4, 55, "Targets :     0", kColour);
  PutText(map, 5, 55, "Hits    :     0", kColour);
  // Back to full size, and again after a shrink the program only hears of.
  struct Step {
    int cols, rows;
    std::string line, count, stamp;
  } steps[] = {
      {0, 0, "12/16/26 10:05 Node 1 logoff\r\n", "    2", "12/16/26 10:05"},
      {70, 22, "12/16/26 10:07 Node 2 logon\r\n", "    3", "12/16/26 10:07"},
  };
  ASSERT_TRUE(pane_->Resize(80, 25));
  for (const Step& step : steps) {
    if (step.cols) {
      ASSERT_TRUE(pane_->Resize(step.cols, step.rows));
      ASSERT_TRUE(pane_->Resize(80, 25));
    }
    log_->Write(step.line);
    ASSERT_TRUE(pane_->WaitForText("Analysing Logfile Line    : " + step.count, text)) << text;
    PutText(map, 5, 7, "Current LogFile date/Time : " + step.stamp, kColour);
    PutText(map, 6, 7, "Analysing Logfile Line    : " + step.count, kColour);
    EXPECT_EQ(Differences(pane_->Cells(), map), "") << step.count;
  }

  log_->Close();
  text = WaitForExit();
  EXPECT_NE(text.find("status=0"), std::string::npos) << text;
  ExpectTerminalGivenBack();
}

}  // namespace
