#include "run/progress_screen.h"

#include "settings/date_time.h"

namespace {

constexpr uint8_t kScreenColour = 0x1F;
constexpr uint8_t kShadeChar = 177;
constexpr std::string_view kTitle = " Zandrel 1.0  (c) 2026 the Zandrel developers  -  BBS download counter";
static_assert(kTitle.size() <= 79);

ShortText StampText(const RunStamp& stamp) {
  ShortText text = TextFromDate(ShortText("mm/dd/yy"), stamp.date);
  text.Append(' ');
  text.Append(TextFromTime(ShortText("hh:mm"), stamp.time).View());
  return text;
}

bool SameStamp(const RunStamp& a, const RunStamp& b) { return a.date == b.date && a.time == b.time; }

}  // namespace

uint8_t ProgressScreen::ScreenColour() const { return crt::MapColor(device_.screen, kScreenColour); }

void ProgressScreen::ShowWindow(crt::WindowRef& window, const crt::ScreenRect& rect) {
  crt::MakeWindow(device_.windows, window, rect, ScreenColour());
  crt::DisplayWindow(device_.windows, device_.screen, window);
  device_.Present(true);
}

void ProgressScreen::HideTopWindow(crt::WindowRef& window) {
  window = crt::EraseTopWindow(device_.windows, device_.screen);
  crt::ReleaseWindow(window);
}

void ProgressScreen::WriteText(std::string_view text, int row, int col) {
  crt::WriteAtPlace(device_.screen, text, row, col, ScreenColour());
}

// The labels go up once; from then on a field's value alone is rewritten.
void ProgressScreen::WriteField(std::string_view label, std::string_view value, int row, int col) {
  if (!shown_.drawn) WriteText(label, row, col);
  WriteText(value, row, col + static_cast<int>(label.size()));
}

// As PadLeft(IntToText(count), 5), without building texts: this runs for
// every log line.
void ProgressScreen::WriteCount(std::string_view label, uint16_t count, int row, int col) {
  char digits[5] = {' ', ' ', ' ', ' ', ' '};
  int at = 5;
  do {
    digits[--at] = static_cast<char>('0' + count % 10);
    count = static_cast<uint16_t>(count / 10);
  } while (count != 0);
  WriteField(label, std::string_view(digits, 5), row, col);
}

// Draws the values ShowProgress took last, where they differ from the shown.
void ProgressScreen::DrawPendingFields() {
  if (!pending_.drawn) return;
  const ShownFields& now = pending_;
  if (!shown_.drawn || now.lines != shown_.lines) WriteCount("Analysing Logfile Line    : ", now.lines, 6, 7);
  if (!shown_.drawn || !SameStamp(now.stamp, shown_.stamp)) {
    WriteField("Current LogFile date/Time : ", StampText(now.stamp).View(), 5, 7);
  }
  if (!shown_.drawn || now.targets != shown_.targets) WriteCount("Targets : ", now.targets, 4, 55);
  if (!shown_.drawn || now.hits != shown_.hits) WriteCount("Hits    : ", now.hits, 5, 55);
  shown_ = now;
  pending_.drawn = false;
}

void ProgressScreen::BuildScreen() {
  if (!device_.Open()) return;
  built_ = true;
  shown_.drawn = false;
  pending_.drawn = false;
  device_.SetBeforePresent([this] { DrawPendingFields(); });
  crt::TextScreen& screen = device_.screen;
  ShowWindow(BackdropWindow, crt::ScreenRect{1, 1, 80, 25});
  crt::WriteAtPlace(screen, kTitle, 1, 1, ScreenColour());
  crt::SetTextWindow(screen, crt::ScreenRect{1, 2, 80, 24});
  crt::SetFillChar(screen, kShadeChar);
  crt::SetTextAttr(screen, ScreenColour());
  crt::ClearTextWindow(screen);
  ShowWindow(StatusWindow, crt::ScreenRect{4, 3, 75, 7});
  ShowWindow(OutputWindow, crt::ScreenRect{4, 10, 75, 22});
}

void ProgressScreen::ShowStartPoint(const RunState& run) {
  if (!built_) return;
  ShortText start("Analysing Logfile from      ");
  start.Append(StampText(run.LastRun).View());
  WriteText(start.View(), 4, 7);
  device_.Present(false);
}

void ProgressScreen::ShowProgress(const RunState& run) {
  if (!built_) return;
  // Only the values are taken here, for every log line; they are drawn when
  // the terminal is next brought up to date (or at once for the model alone).
  pending_ = ShownFields{true, run.LineCount, run.TargetCount, run.HitCount, run.LogStamp};
  if (!device_.PresentDue()) return;
  DrawPendingFields();
  device_.Present(false);
}

void ProgressScreen::WriteLine(std::string_view text) {
  // The screen's own line end: CR to the window's edge, LF down (scrolling).
  crt::ConsoleWrite(device_.screen, text);
  crt::ConsoleWrite(device_.screen, "\r\n");
  device_.Present(false);
}

void ProgressScreen::CloseScreen() {
  if (!built_) return;
  built_ = false;
  device_.Present(true);  // the last fields and lines, before the windows shrink away
  DrawPendingFields();
  device_.SetBeforePresent(nullptr);
  HideTopWindow(OutputWindow);
  HideTopWindow(StatusWindow);
  HideTopWindow(BackdropWindow);
  device_.Close();
}

void ProgressScreen::TearDown() {
  device_.windows.growing = false;
  CloseScreen();
}
