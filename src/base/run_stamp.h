// Dates and times of day as the program compares and stores them: a date as a
// count of days, a time as a count of seconds, and the two taken together.
#ifndef ZANDREL_BASE_RUN_STAMP_H_
#define ZANDREL_BASE_RUN_STAMP_H_

#include <cstdint>

using DayNumber = uint16_t;  // days since 1 January 1900; valid to 31 December 2078
using DayTime = int32_t;     // seconds since midnight, 0..86399

// No valid date: above every valid DayNumber as dates are compared (unsigned).
inline constexpr DayNumber BadDate = 65535;
// No valid time: below every valid DayTime as times are compared (signed).
inline constexpr DayTime BadTime = -1;

struct RunStamp {
  DayNumber date;
  DayTime time;
};

#endif  // ZANDREL_BASE_RUN_STAMP_H_
