// The progress screen as its map gives it, cell by cell, for the tests of the
// screen model and of the terminal alike.
#ifndef ZANDREL_TESTS_SUPPORT_SCREEN_MAP_H_
#define ZANDREL_TESTS_SUPPORT_SCREEN_MAP_H_

#include <cstdint>
#include <string_view>

#include "platform/text_screen.h"

inline constexpr uint8_t kMapShade = 177;
inline constexpr uint8_t kMapShadow = 0x07;
inline constexpr std::string_view kMapFirstStartPoint = "Analysing Logfile from      01/01/80 00:00";

// Puts `text` in `attr` from row, col rightwards (1-based).
void PutText(crt::ScreenCells& cells, int row, int col, std::string_view text, uint8_t attr);

// The screen after BuildScreen and ShowStartPoint, everything in `colour`
// unless the map says otherwise. The title's wording is free, so row 1 is
// taken from `title_row`.
void DrawScreenMap(crt::ScreenCells& cells, uint8_t colour, std::string_view title_row, std::string_view start_point);

#endif  // ZANDREL_TESTS_SUPPORT_SCREEN_MAP_H_
