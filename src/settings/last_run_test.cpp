#include "settings/last_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "run/globals.h"
#include "support/temp_board.h"

namespace {

TEST(RunStampRecordTest, WorkedExamples) {
  struct Case {
    RunStamp stamp;
    std::string bytes;
  } cases[] = {
      {{29219, 0}, std::string("\x23\x72\x00\x00\x00\x00", 6)},
      {{34041, 52215}, std::string("\xF9\x84\xF7\xCB\x00\x00", 6)},
      {{BadDate, BadTime}, std::string("\xFF\xFF\xFF\xFF\xFF\xFF", 6)},
  };
  for (const auto& c : cases) {
    uint8_t record[6];
    EncodeRunStamp(c.stamp, record);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 6), c.bytes);
    RunStamp back = DecodeRunStamp(record);
    EXPECT_EQ(back.date, c.stamp.date);
    EXPECT_EQ(back.time, c.stamp.time);
  }
}

class LastRunTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ZANDREL_HOME", board_.dir().c_str(), 1); }
  void TearDown() override { unsetenv("ZANDREL_HOME"); }
  TempBoard board_;
};

TEST_F(LastRunTest, FirstRunCreatesTheStamp) {
  LoadLastRun();
  EXPECT_EQ(LastRun.date, 29219);
  EXPECT_EQ(LastRun.time, 0);
  EXPECT_EQ(board_.Read("zdlast.run"), std::string("\x23\x72\0\0\0\0", 6));
  EXPECT_EQ(board_.List(), std::vector<std::string>{"zdlast.run"});
}

TEST_F(LastRunTest, ExistingStampIsReadAndLeftAlone) {
  board_.Write("zdlast.run", std::string("\xF9\x84\xF7\xCB\x00\x00", 6) + "extra");
  LoadLastRun();
  EXPECT_EQ(LastRun.date, 34041);
  EXPECT_EQ(LastRun.time, 52215);
  EXPECT_EQ(board_.Read("zdlast.run").size(), 11u);
}

TEST_F(LastRunTest, SaveStoresNowInSixBytes) {
  board_.Write("zdlast.run", std::string(20, 'x'));
  DayNumber before = TodayDate();
  SaveLastRun();
  EXPECT_GE(LastRun.date, before);
  std::string bytes = board_.Read("zdlast.run");
  ASSERT_EQ(bytes.size(), 6u);
  uint8_t record[6];
  for (int i = 0; i < 6; ++i) record[i] = static_cast<uint8_t>(bytes[i]);
  EXPECT_EQ(DecodeRunStamp(record).date, LastRun.date);
  EXPECT_EQ(DecodeRunStamp(record).time, LastRun.time);
  EXPECT_EQ(board_.List(), std::vector<std::string>{"zdlast.run"});
}

}  // namespace
