// The progress screen: title row, shaded backdrop, the status window with the
// start point and four live fields, and the output window where raised lines
// scroll past. Shown only when standard output is a capable terminal.
#ifndef ZANDREL_RUN_PROGRESS_SCREEN_H_
#define ZANDREL_RUN_PROGRESS_SCREEN_H_

#include <cstdint>
#include <string_view>

#include "base/run_stamp.h"
#include "base/run_state.h"
#include "platform/window_service.h"
#include "run/screen_device.h"

class ProgressScreen {
 public:
  ProgressScreen() = default;
  ProgressScreen(const ProgressScreen&) = delete;
  ProgressScreen& operator=(const ProgressScreen&) = delete;

  // The screen and the terminal that may show it; started before BuildScreen.
  ScreenDevice& device() { return device_; }
  const crt::TextScreen& screen() const { return device_.screen; }

  // True while the windows are built (between BuildScreen and CloseScreen).
  bool IsBuilt() const { return built_; }

  void BuildScreen();
  void ShowStartPoint(const RunState& run);
  void ShowProgress(const RunState& run);
  void CloseScreen();

  // After a run-time error or a break: the terminal must be usable at once,
  // so the windows go without the effect.
  void TearDown();

  // Console output in the output window, and a line end after it.
  void WriteLine(std::string_view text);

  // A log read is about to wait: the terminal must show the latest state.
  void ShowBeforeWait() { device_.Present(true); }

 private:
  // The values the status fields show, so a line that changes none of them
  // costs no formatting.
  struct ShownFields {
    bool drawn = false;
    uint16_t lines = 0, targets = 0, hits = 0;
    RunStamp stamp = {0, 0};
  };

  uint8_t ScreenColour() const;
  void ShowWindow(crt::WindowRef& window, const crt::ScreenRect& rect);
  void HideTopWindow(crt::WindowRef& window);
  void WriteText(std::string_view text, int row, int col);
  void WriteField(std::string_view label, std::string_view value, int row, int col);
  void WriteCount(std::string_view label, uint16_t count, int row, int col);
  void DrawPendingFields();

  ScreenDevice device_;
  bool built_ = false;
  crt::WindowRef BackdropWindow = nullptr;
  crt::WindowRef StatusWindow = nullptr;
  crt::WindowRef OutputWindow = nullptr;
  ShownFields shown_;
  ShownFields pending_;  // taken by ShowProgress; `drawn` here means not drawn yet
};

#endif  // ZANDREL_RUN_PROGRESS_SCREEN_H_
