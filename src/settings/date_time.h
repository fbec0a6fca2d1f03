// Dates as day counts since 1 January 1900 and times of day as seconds since
// midnight, converted to and from texts laid out by a picture ("mm/dd/yy",
// "hh:mm"), and the system clock read as such values.
#ifndef ZANDREL_SETTINGS_DATE_TIME_H_
#define ZANDREL_SETTINGS_DATE_TIME_H_

#include <cstdint>

#include "base/run_stamp.h"
#include "base/short_text.h"

struct ClockReading;

// Two-digit years are read through a century window: 80..99 are 1980-1999,
// 00..79 are 2000-2079 (2079 lies past the valid range and gives BadDate).
int FullYear(int year);
bool YearHasLeapDay(int year);
int MonthLength(int month, int year);
bool DateIsValid(int day, int month, int year);
DayNumber DayNumberOf(int day, int month, int year);
void SplitDayNumber(DayNumber date, int& day, int& month, int& year);
bool TimeIsValid(int hours, int minutes, int seconds);
DayTime DayTimeOf(int hours, int minutes, int seconds);
void SplitDayTime(DayTime time, int& hours, int& minutes, int& seconds);

// The integer at `letter`'s field of the picture, blanks left out; `fallback`
// when the letter is missing or the text's length differs from the picture's,
// `error` when the field does not read as a number.
int ReadPictureField(const ShortText& picture, const ShortText& text, char letter, int error, int fallback);
void WritePictureField(ShortText& picture, char letter, int value);
void BlankPictureLetter(ShortText& picture, char letter);

DayNumber DateFromText(const ShortText& picture, const ShortText& text);
ShortText TextFromDate(const ShortText& picture, DayNumber date);
DayTime TimeFromText(const ShortText& picture, const ShortText& text);
ShortText TextFromTime(const ShortText& picture, DayTime time);

// The date and time of a clock reading; BadDate when its year is past 2078.
DayNumber TodayDate(const ClockReading& now);
DayTime NowTime(const ClockReading& now);

#endif  // ZANDREL_SETTINGS_DATE_TIME_H_
