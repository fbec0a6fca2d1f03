#include "log/log_stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/date_time.h"

namespace {

class LogScanTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLogStampStart(run_); }
  RunState run_;
  StampMemo memo_;
};

TEST_F(LogScanTest, StartValueIsNineteenEighty) {
  EXPECT_EQ(run_.LogStamp.date, 29219);
  EXPECT_EQ(run_.LogStamp.time, 0);
}

TEST_F(LogScanTest, StampShape) {
  EXPECT_TRUE(HasStampShape(ShortText("12/16/26 10:")));
  EXPECT_FALSE(HasStampShape(ShortText("12/16/26 10")));
  EXPECT_FALSE(HasStampShape(ShortText("12-16-26 10:00 x")));
  EXPECT_FALSE(HasStampShape(ShortText("")));
}

TEST_F(LogScanTest, ParseTakesDateAndTime) {
  struct Case {
    std::string line;
    DayNumber date;
    DayTime time;
  } cases[] = {
      {"12/16/26 14:30 Sent FOO.ZIP", 46370, 52200},
      {"12/16/26 14:", 46370, 0},  // time cut short reads as midnight
      {"12/16/26 ab:cd x", 46370, BadTime},
      {"07/4/92 14:30 x", BadDate, BadTime},  // a one-digit day shifts every field
      {"", BadDate, 0},
      {"hello world, no stamp", BadDate, BadTime},
  };
  for (const auto& c : cases) {
    ParseLogStamp(run_, memo_, ShortText(c.line));
    EXPECT_EQ(run_.LogStamp.date, c.date) << c.line;
    EXPECT_EQ(run_.LogStamp.time, c.time) << c.line;
  }
}

TEST_F(LogScanTest, NewerComparesDateThenTime) {
  struct Case {
    RunStamp last, log;
    bool newer;
  } cases[] = {
      {{46370, 52200}, {46370, 52200}, false},  // equal to the minute counts as old
      {{46370, 52215}, {46370, 52200}, false},  // same minute, run ended later
      {{46370, 52200}, {46370, 52260}, true},
      {{46370, 52200}, {46371, 0}, true},
      {{46370, 52200}, {46369, 86340}, false},
      {{46370, 52200}, {BadDate, 0}, true},       // a date that does not convert is after all
      {{46370, 52200}, {46370, BadTime}, false},  // a bad time is before all
      {{BadDate, 100}, {46370, 200}, false},
      {{BadDate, 100}, {BadDate, 200}, true},
  };
  for (const auto& c : cases) {
    run_.LastRun = c.last;
    run_.LogStamp = c.log;
    EXPECT_EQ(StampIsNewer(run_), c.newer)
        << c.last.date << " " << c.last.time << " vs " << c.log.date << " " << c.log.time;
  }
}

}  // namespace

namespace {

// Lines that share columns 1-14, or only some of them, must each get the
// stamp the general conversion gives.
TEST(LogScanShortcutTest, AgreesWithThePictureConversion) {
  const char* lines[] = {
      "12/16/26 14:30 a", "12/16/26 14:30 b", "12/16/26 14:31 c", "12/17/26 14:31 d", " 1/16/26 14:31 e",
      "12/16/26 24:00 f", "12/16/26 23:60 g", "12/16/26 12:60 h", "13/16/26 14:30 i", "02/29/00 00:00 j",
      "02/29/00 00:00 j", "+2/01/80 $A:00 k", "12/16/26 14:3",    "12/16/26 14:30",   "12/16/26 1 :30 l",
      "12/32/26 14:30 m", "00/00/00 00:00 n", "99/99/99 99:99 o", "12/16/26 14:30 a",
  };
  RunState run;
  StampMemo memo;
  for (const char* text : lines) {
    ShortText line(text);
    ParseLogStamp(run, memo, line);
    ShortText date_text(line.View().substr(0, 8));
    ShortText time_text(line.length >= 10 ? line.View().substr(9, 5) : std::string_view());
    EXPECT_EQ(run.LogStamp.date, DateFromText(ShortText("mm/dd/yy"), date_text)) << text;
    EXPECT_EQ(run.LogStamp.time, TimeFromText(ShortText("hh:mm"), time_text)) << text;
  }
}

}  // namespace
