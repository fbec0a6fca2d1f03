#include "log/log_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "run/globals.h"

namespace {

class LogScanTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLogStampStart(); }
};

TEST_F(LogScanTest, StartValueIsNineteenEighty) {
  EXPECT_EQ(LogStamp.date, 29219);
  EXPECT_EQ(LogStamp.time, 0);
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
      {"12/16/26 14:", 46370, 0},        // time cut short reads as midnight
      {"12/16/26 ab:cd x", 46370, BadTime},
      {"07/4/92 14:30 x", BadDate, BadTime},  // a one-digit day shifts every field
      {"", BadDate, 0},
      {"hello world, no stamp", BadDate, BadTime},
  };
  for (const auto& c : cases) {
    ParseLogStamp(ShortText(c.line));
    EXPECT_EQ(LogStamp.date, c.date) << c.line;
    EXPECT_EQ(LogStamp.time, c.time) << c.line;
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
    LastRun = c.last;
    LogStamp = c.log;
    EXPECT_EQ(StampIsNewer(), c.newer) << c.last.date << " " << c.last.time << " vs " << c.log.date << " "
                                       << c.log.time;
  }
}

}  // namespace
