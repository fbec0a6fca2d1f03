/*
 * Converts dates and times of day to and from plain numbers and texts laid out by a picture.
 * Reading cuts picture and text to one limit, takes the fields by letter, checks them and only
 * then computes a number; writing splits the number and puts digits over the letters. A failed
 * check gives BadDate or BadTime, which the writers show as blanks. The functions share no state.
 */
#include "settings/date_time.h"

#include "platform/clock.h"
#include "textutil/text_ops.h"

namespace {

constexpr int kMaxPicture = 20;

ShortText Cut(const ShortText& text) {
  ShortText result = text;
  result.Truncate(kMaxPicture);
  return result;
}

// The 1-based first position of `letter` and the length of its run, or 0.
int FieldOf(const ShortText& picture, char letter, int& width) {
  for (int i = 1; i <= picture.length; ++i) {
    if (picture.At(i) != letter) continue;
    width = 1;
    while (i + width <= picture.length && picture.At(i + width) == letter) ++width;
    return i;
  }
  width = 0;
  return 0;
}

}  // namespace

int FullYear(int year) {
  // Logs carry two-digit years; read them so that dates from 2000 on sort after
  // 1999, or every run after the turn of the century would count nothing.
  if (year >= 0 && year <= 79) return 2000 + year;
  if (year >= 80 && year <= 99) return 1900 + year;
  // Full years pass through, so a second call changes nothing; negative years and 100 to 1899 also
  // pass, and DateIsValid then refuses them.
  return year;
}

// The Gregorian rule with the proposed year-4000 exception (no leap day in a
// year divisible by 4000). No date this program reads or writes can reach the
// exception, as day numbers cover 1900-2078 only (DateIsValid); it is kept so
// that the answer for any year stays the one this function has always given.
bool YearHasLeapDay(int year) { return year % 4 == 0 && year % 4000 != 0 && (year % 100 != 0 || year % 400 == 0); }

int MonthLength(int month, int year) {
  switch (month) {
    case 2:
      return YearHasLeapDay(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

bool DateIsValid(int day, int month, int year) {
  // Expanded first because the leap rule needs the full year: a bare 0 divides by 4000 and would
  // lose 29 February 2000.
  year = FullYear(year);
  return year >= 1900 && year <= 2078 && month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(month, year);
}

DayNumber DayNumberOf(int day, int month, int year) {
  if (!DateIsValid(day, month, year)) return BadDate;
  year = FullYear(year);
  // These two months lie before the March from which the formula below counts, so they are
  // numbered directly.
  if (year == 1900 && month == 1) return static_cast<DayNumber>(day - 1);
  if (year == 1900 && month == 2) return static_cast<DayNumber>(day + 30);
  if (month > 2) {
    month -= 3;
  } else {
    month += 9;
    year -= 1;
  }
  // Years now start in March, which puts the leap day last. Four years make 1461 days throughout,
  // as 2000 has a leap day; (153 * month + 2) / 5 is the days before the month: 0, 31, 61. For 1
  // January 1980, y is 79 and month 10: 28854 + 306 + 1 + 58 = 29219.
  int32_t y = year - 1900;
  int32_t n = (y * 1461) / 4 + (153 * month + 2) / 5 + day + 58;
  return static_cast<DayNumber>(n);
}

void SplitDayNumber(DayNumber date, int& day, int& month, int& year) {
  if (date <= 30) {
    year = 1900, month = 1, day = date + 1;
    return;
  }
  if (date <= 58) {
    year = 1900, month = 2, day = date - 30;
    return;
  }
  // Undoes DayNumberOf: 29219 gives t 116643, year 79, q 306, u 1532, then month 10 and day 1.
  // Months 10 and 11 belong to the next calendar year, so this is January 1980.
  int32_t t = 4 * (int32_t{date} - 58) - 1;
  year = t / 1461;
  int32_t q = (t % 1461) / 4;
  int32_t u = 5 * q + 2;
  month = u / 153;
  day = (u % 153 + 5) / 5;
  if (month < 10) {
    month += 3;
  } else {
    month -= 9;
    year += 1;
  }
  year += 1900;
}

bool TimeIsValid(int hours, int minutes, int seconds) {
  return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 60 && seconds >= 0 && seconds <= 60;
}

DayTime DayTimeOf(int hours, int minutes, int seconds) {
  // TimeIsValid lets a minute or second of 60 through, and it carries here: 12:60 becomes 13:00,
  // and 23:60 wraps to 0.
  return (int32_t{hours} * 3600 + int32_t{minutes} * 60 + seconds) % 86400;
}

void SplitDayTime(DayTime time, int& hours, int& minutes, int& seconds) {
  hours = time / 3600;
  minutes = (time % 3600) / 60;
  seconds = time % 60;
}

int ReadPictureField(const ShortText& picture, const ShortText& text, char letter, int error, int fallback) {
  int width = 0;
  int start = FieldOf(picture, letter, width);
  if (start == 0 || text.length != picture.length) return fallback;
  ShortText collected;
  for (int i = start; i < start + width; ++i) {
    if (text.At(i) != ' ') collected.Append(text.At(i));
  }
  if (collected.Empty()) return error;
  int32_t value = 0;
  return TextToLong(collected, value) ? value : error;
}

void WritePictureField(ShortText& picture, char letter, int value) {
  int width = 0;
  int start = FieldOf(picture, letter, width);
  if (start == 0) return;
  // Filled from the right, so 3 in "mm" gives 03 and 1993 in "yy" keeps only 93. The value must
  // not be negative.
  for (int i = start + width - 1; i >= start; --i) {
    picture.chars[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

void BlankPictureLetter(ShortText& picture, char letter) {
  for (int i = 0; i < picture.length; ++i) {
    if (picture.chars[i] == letter) picture.chars[i] = ' ';
  }
}

DayNumber DateFromText(const ShortText& picture, const ShortText& text) {
  ShortText p = Cut(picture), t = Cut(text);
  // A text of the wrong length gives month 0, which DateIsValid refuses. A picture with no day
  // letter means the first of the month.
  int month = ReadPictureField(p, t, 'm', -1, 0);
  int day = ReadPictureField(p, t, 'd', -1, 1);
  int year = ReadPictureField(p, t, 'y', -1, 0);
  return DateIsValid(day, month, year) ? DayNumberOf(day, month, year) : BadDate;
}

ShortText TextFromDate(const ShortText& picture, DayNumber date) {
  ShortText result = Cut(picture);
  if (date == BadDate) {
    BlankPictureLetter(result, 'm');
    BlankPictureLetter(result, 'd');
    BlankPictureLetter(result, 'y');
    return result;
  }
  int day, month, year;
  SplitDayNumber(date, day, month, year);
  WritePictureField(result, 'm', month);
  WritePictureField(result, 'd', day);
  WritePictureField(result, 'y', year);
  return result;
}

DayTime TimeFromText(const ShortText& picture, const ShortText& text) {
  ShortText p = Cut(picture), t = Cut(text);
  // Every fallback is 0, so a text of the wrong length reads as midnight, while an unreadable
  // field gives -1 and so BadTime.
  int hours = ReadPictureField(p, t, 'h', -1, 0);
  int minutes = ReadPictureField(p, t, 'm', -1, 0);
  int seconds = ReadPictureField(p, t, 's', -1, 0);
  return TimeIsValid(hours, minutes, seconds) ? DayTimeOf(hours, minutes, seconds) : BadTime;
}

ShortText TextFromTime(const ShortText& picture, DayTime time) {
  ShortText result = Cut(picture);
  // Only a damaged stamp file holds a time outside the day; show it as no time.
  if (time < 0 || time > 86399) {
    BlankPictureLetter(result, 'h');
    BlankPictureLetter(result, 'm');
    BlankPictureLetter(result, 's');
    return result;
  }
  int hours, minutes, seconds;
  SplitDayTime(time, hours, minutes, seconds);
  WritePictureField(result, 'h', hours);
  WritePictureField(result, 'm', minutes);
  WritePictureField(result, 's', seconds);
  return result;
}

DayNumber TodayDate(const ClockReading& now) { return DayNumberOf(now.day, now.month, now.year); }

DayTime NowTime(const ClockReading& now) { return DayTimeOf(now.hours, now.minutes, now.seconds); }
