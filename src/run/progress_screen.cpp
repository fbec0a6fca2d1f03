#include "run/progress_screen.h"

#include "platform/files.h"
#include "run/failure.h"
#include "run/globals.h"
#include "run/screen_device.h"
#include "settings/date_time.h"

namespace {

constexpr uint8_t kScreenColour = 0x1F;
constexpr uint8_t kShadeChar = 177;
constexpr std::string_view kTitle = " Zandrel 1.0  (c) 2026 the Zandrel developers  -  BBS download counter";
static_assert(kTitle.size() <= 79);

bool built = false;
crt::WindowRef BackdropWindow = nullptr;
crt::WindowRef StatusWindow = nullptr;
crt::WindowRef OutputWindow = nullptr;

// The values the status fields show, so a line that changes none of them
// costs no formatting.
struct ShownFields {
  bool drawn;
  uint16_t lines, targets, hits;
  RunStamp stamp;
};
ShownFields shown;
ShownFields pending;  // taken by ShowProgress; `drawn` here means not drawn yet

uint8_t ScreenColour() { return crt::MapColor(Screen, kScreenColour); }

void ShowWindow(crt::WindowRef& window, const crt::ScreenRect& rect) {
  crt::MakeWindow(Windows, window, rect, ScreenColour());
  crt::DisplayWindow(Windows, Screen, window);
  PresentScreen(true);
}

void HideTopWindow(crt::WindowRef& window) {
  window = crt::EraseTopWindow(Windows, Screen);
  crt::ReleaseWindow(window);
}

void WriteText(std::string_view text, int row, int col) { crt::WriteAtPlace(Screen, text, row, col, ScreenColour()); }

// The labels go up once; from then on a field's value alone is rewritten.
void WriteField(std::string_view label, std::string_view value, int row, int col) {
  if (!shown.drawn) WriteText(label, row, col);
  WriteText(value, row, col + static_cast<int>(label.size()));
}

// As PadLeft(IntToText(count), 5), without building texts: this runs for
// every log line.
void WriteCount(std::string_view label, uint16_t count, int row, int col) {
  char digits[5] = {' ', ' ', ' ', ' ', ' '};
  int at = 5;
  do {
    digits[--at] = static_cast<char>('0' + count % 10);
    count = static_cast<uint16_t>(count / 10);
  } while (count != 0);
  WriteField(label, std::string_view(digits, 5), row, col);
}

ShortText StampText(const RunStamp& stamp) {
  ShortText text = TextFromDate(ShortText("mm/dd/yy"), stamp.date);
  text.Append(' ');
  text.Append(TextFromTime(ShortText("hh:mm"), stamp.time).View());
  return text;
}

bool SameStamp(const RunStamp& a, const RunStamp& b) { return a.date == b.date && a.time == b.time; }

// Draws the values ShowProgress took last, where they differ from the shown.
void DrawPendingFields() {
  if (!pending.drawn) return;
  const ShownFields& now = pending;
  if (!shown.drawn || now.lines != shown.lines) WriteCount("Analysing Logfile Line    : ", now.lines, 6, 7);
  if (!shown.drawn || !SameStamp(now.stamp, shown.stamp)) {
    WriteField("Current LogFile date/Time : ", StampText(now.stamp).View(), 5, 7);
  }
  if (!shown.drawn || now.targets != shown.targets) WriteCount("Targets : ", now.targets, 4, 55);
  if (!shown.drawn || now.hits != shown.hits) WriteCount("Hits    : ", now.hits, 5, 55);
  shown = now;
  pending.drawn = false;
}

// After a run-time error or a break: the terminal must be usable at once, so
// the windows go without the effect.
void TearDownScreen() {
  Windows.growing = false;
  CloseScreen();
}

// A log read that is about to wait must leave the terminal showing the
// latest state.
void ShowBeforeWait() { PresentScreen(true); }

}  // namespace

void StartScreenServices() { StartScreenDevice(); }

bool ScreenIsBuilt() { return built; }

void BuildScreen() {
  if (!OpenScreenDevice()) return;
  built = true;
  shown.drawn = false;
  SetTeardownHook(TearDownScreen);
  dos::TextReader::SetWaitHook(ShowBeforeWait);
  SetBeforePresentHook(DrawPendingFields);
  pending.drawn = false;
  ShowWindow(BackdropWindow, crt::ScreenRect{1, 1, 80, 25});
  crt::WriteAtPlace(Screen, kTitle, 1, 1, ScreenColour());
  crt::SetTextWindow(Screen, crt::ScreenRect{1, 2, 80, 24});
  crt::SetFillChar(Screen, kShadeChar);
  crt::SetTextAttr(Screen, ScreenColour());
  crt::ClearTextWindow(Screen);
  ShowWindow(StatusWindow, crt::ScreenRect{4, 3, 75, 7});
  ShowWindow(OutputWindow, crt::ScreenRect{4, 10, 75, 22});
}

void ShowStartPoint() {
  if (!built) return;
  ShortText start("Analysing Logfile from      ");
  start.Append(StampText(LastRun).View());
  WriteText(start.View(), 4, 7);
  PresentScreen(false);
}

void ShowProgress() {
  if (!built) return;
  // Only the values are taken here, for every log line; they are drawn when
  // the terminal is next brought up to date (or at once for the model alone).
  pending = ShownFields{true, LineCount, TargetCount, HitCount, LogStamp};
  if (!PresentDue()) return;
  DrawPendingFields();
  PresentScreen(false);
}

void CloseScreen() {
  if (!built) return;
  built = false;
  SetTeardownHook(nullptr);
  dos::TextReader::SetWaitHook(nullptr);
  PresentScreen(true);  // the last fields and lines, before the windows shrink away
  DrawPendingFields();
  SetBeforePresentHook(nullptr);
  HideTopWindow(OutputWindow);
  HideTopWindow(StatusWindow);
  HideTopWindow(BackdropWindow);
  CloseScreenDevice();
}
