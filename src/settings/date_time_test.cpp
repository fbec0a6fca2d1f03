/*
 * Checks the date and time conversions against fixed values, over the whole range of day numbers,
 * and through texts that are well formed, odd or unreadable. The day-number tests lean on one
 * another: one pins known dates, one proves that splitting can be undone, and one walks the
 * calendar day by day. The last test also reads the host's clock.
 */
#include "settings/date_time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock.h"

namespace {

const ShortText kDate("mm/dd/yy");
const ShortText kTime("hh:mm");

// 58 and 59 lie on either side of the switch from the directly numbered months to the formula, and
// 65378 is the highest valid number.
TEST(DayNumberTest, ReferenceValues) {
  EXPECT_EQ(DayNumberOf(1, 1, 1900), 0);
  EXPECT_EQ(DayNumberOf(28, 2, 1900), 58);
  EXPECT_EQ(DayNumberOf(1, 3, 1900), 59);
  EXPECT_EQ(DayNumberOf(1, 1, 1980), 29219);
  EXPECT_EQ(DayNumberOf(29, 2, 2000), 36583);
  EXPECT_EQ(DayNumberOf(31, 12, 2078), 65378);
  EXPECT_EQ(DayNumberOf(1, 1, 2079), BadDate);
  EXPECT_EQ(DayNumberOf(29, 2, 1900), BadDate);
}

// An impossible date from the split would also fail here, since DayNumberOf would answer BadDate
// instead of n.
TEST(DayNumberTest, SplitInvertsEveryValidDay) {
  for (int n = 0; n <= 65378; ++n) {
    int day, month, year;
    SplitDayNumber(static_cast<DayNumber>(n), day, month, year);
    ASSERT_EQ(DayNumberOf(day, month, year), n) << day << "/" << month << "/" << year;
  }
}

TEST(DayNumberTest, DaysFollowTheCalendar) {
  // Consecutive day numbers are consecutive calendar days.
  int day, month, year;
  SplitDayNumber(0, day, month, year);
  for (int n = 1; n <= 65378; ++n) {
    int d, m, y;
    SplitDayNumber(static_cast<DayNumber>(n), d, m, y);
    // Exactly these three steps are allowed, so a skipped or repeated day fails even if both
    // conversions agreed on it.
    bool next_day = y == year && m == month && d == day + 1;
    bool next_month = y == year && m == month + 1 && d == 1 && day == MonthLength(month, year);
    bool next_year = y == year + 1 && m == 1 && d == 1 && month == 12 && day == 31;
    ASSERT_TRUE(next_day || next_month || next_year) << n;
    day = d, month = m, year = y;
  }
}

TEST(LeapYearTest, Rule) {
  EXPECT_FALSE(YearHasLeapDay(1900));
  EXPECT_TRUE(YearHasLeapDay(2000));
  EXPECT_TRUE(YearHasLeapDay(1996));
  EXPECT_FALSE(YearHasLeapDay(2001));
}

// Separators are not compared, so "03-15-93" reads. "3/15/93" is one character short and falls
// back to month 0. "07/4/92 " has the right length, but its day field holds "4/", which is no
// number.
TEST(DateFromTextTest, Cases) {
  struct Case {
    std::string text;
    DayNumber want;
  } cases[] = {
      {"01/01/80", 29219},
      {"03/15/93", 34041},
      {"12/31/99", 36523},
      // Two-digit years below 80 are this century.
      {"01/15/00", 36538},
      {"02/29/00", 36583},
      {"12/31/78", 65378},
      {"01/01/79", BadDate},
      {"12/16/26", 46370},
      {"02/29/96", 35122},
      {" 3/15/93", 34041},
      {"03-15-93", 34041},
      {"3/15/93", BadDate},
      {"13/01/80", BadDate},
      {"00/10/80", BadDate},
      {"        ", BadDate},
      {"abcdefgh", BadDate},
      {"02/30/96", BadDate},
      {"", BadDate},
      {"07/4/92 ", BadDate},
  };
  for (const auto& c : cases) EXPECT_EQ(DateFromText(kDate, ShortText(c.text)), c.want) << "'" << c.text << "'";
}

// "9:30" and "" differ in length from the picture and read as 0, while five blanks match it and
// give BadTime. "23:60" adds up to 86400 and wraps to 0.
TEST(TimeFromTextTest, Cases) {
  struct Case {
    std::string text;
    DayTime want;
  } cases[] = {
      {"00:00", 0},       {"14:30", 52200},   {"14.30", 52200}, {"23:59", 86340}, {" 9:30", 34200},
      {"9:30", 0},        {"24:00", BadTime}, {"23:60", 0},     {"12:60", 46800}, {"     ", BadTime},
      {"ab:30", BadTime}, {"12:xy", BadTime}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeFromText(kTime, ShortText(c.text)), c.want) << "'" << c.text << "'";
}

TEST(TextFromDateTest, Cases) {
  EXPECT_EQ(TextFromDate(kDate, BadDate), "  /  /  ");
  // Day 0 is a real date, not a missing one. Its text does not read back to 0, because "00" is
  // taken as 2000.
  EXPECT_EQ(TextFromDate(kDate, 0), "01/01/00");
  EXPECT_EQ(TextFromDate(kDate, 29219), "01/01/80");
  EXPECT_EQ(TextFromDate(kDate, 46370), "12/16/26");
  EXPECT_EQ(TextFromDate(ShortText("yyyy-mm-dd"), 34041), "1993-03-15");
}

TEST(TextFromTimeTest, Cases) {
  EXPECT_EQ(TextFromTime(kTime, BadTime), "  :  ");
  EXPECT_EQ(TextFromTime(kTime, 0), "00:00");
  EXPECT_EQ(TextFromTime(kTime, 86399), "23:59");
  // 52215 is 14 * 3600 + 30 * 60 + 15; a picture without seconds drops the 15 and does not round.
  EXPECT_EQ(TextFromTime(kTime, 52215), "14:30");
  EXPECT_EQ(TextFromTime(ShortText("hh:mm:ss"), 52215), "14:30:15");
  EXPECT_EQ(TextFromTime(kTime, 90000), "  :  ");  // only a damaged stamp holds this
}

TEST(PictureFieldTest, SignsHexAndFallbacks) {
  EXPECT_EQ(ReadPictureField(kDate, ShortText("+3/15/93"), 'm', -1, 0), 3);
  // A leading $ marks a hexadecimal number, so "$A" is 10.
  EXPECT_EQ(ReadPictureField(kDate, ShortText("$A/15/93"), 'm', -1, 0), 10);
  EXPECT_EQ(ReadPictureField(kDate, ShortText("1/"), 'm', -1, 0), 0);  // wrong length
  EXPECT_EQ(ReadPictureField(kDate, ShortText("  /15/93"), 'm', -1, 0), -1);
  EXPECT_EQ(ReadPictureField(kDate, ShortText("03/15/93"), 'x', -1, 7), 7);
  ShortText picture("yy");
  WritePictureField(picture, 'y', 1980);
  EXPECT_EQ(picture, "80");
}

// The two halves are independent: a reading in 2079 has no valid date but still gives its time, 12
// * 3600 = 43200.
TEST(TodayTest, DateAndTimeOfAReading) {
  struct Case {
    ClockReading now;
    DayNumber date;
    DayTime time;
  } cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 29219, 0},
      {{1993, 3, 15, 14, 30, 15}, 34041, 52215},
      {{2026, 12, 16, 23, 59, 59}, DayNumberOf(16, 12, 2026), 86399},
      {{2079, 1, 1, 12, 0, 0}, BadDate, 43200},  // past the last valid date
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TodayDate(c.now), c.date) << c.now.year;
    EXPECT_EQ(NowTime(c.now), c.time) << c.now.year;
  }
  // The host's clock reads as a valid date and time.
  std::unique_ptr<Clock> clock = NewHostClock();
  ClockReading now = clock->Now();
  EXPECT_NE(TodayDate(now), BadDate);
  EXPECT_GE(NowTime(now), 0);
  EXPECT_LT(NowTime(now), 86400);
}

}  // namespace
