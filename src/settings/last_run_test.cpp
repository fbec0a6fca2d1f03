/*
 * Checks the stamp's six bytes on their own, then loading and saving through real files in a
 * temporary directory. The fixture holds the directory, the file system and the run state, and
 * each test gets a new one, so the tests can run in any order. File contents and directory
 * listings are compared as well as the values in run_.
 */
#include "settings/last_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/failure_places.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "settings/date_time.h"
#include "support/temp_board.h"

namespace {

// The low byte comes first: 29219 is 0x7223, stored as 23 72. The row of FF bytes shows that
// BadTime keeps its sign on the way back. The lengths are given because the literals contain zero
// bytes, which would otherwise end the strings.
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
  // Only the directory part matters to the stamp, so no program file has to exist there.
  std::string ProgramPath() const { return HostPathToDos(board_.Path("zandrel")); }
  TempBoard board_;
  std::unique_ptr<FileSystem> files_ = NewHostFileSystem(DriveMap());
  RunState run_;
};

TEST_F(LastRunTest, FirstRunCreatesTheStamp) {
  ASSERT_TRUE(LoadLastRun(run_, *files_, ProgramPath()).ok());
  EXPECT_EQ(run_.LastRun.date, 29219);
  EXPECT_EQ(run_.LastRun.time, 0);
  EXPECT_EQ(board_.Read("zdlast.run"), std::string("\x23\x72\0\0\0\0", 6));
  EXPECT_EQ(board_.List(), std::vector<std::string>{"zdlast.run"});
}

TEST_F(LastRunTest, ExistingStampIsReadAndLeftAlone) {
  // Six record bytes and five more: loading reads the first six and must not trim the file to
  // them.
  board_.Write("zdlast.run", std::string("\xF9\x84\xF7\xCB\x00\x00", 6) + "extra");
  ASSERT_TRUE(LoadLastRun(run_, *files_, ProgramPath()).ok());
  EXPECT_EQ(run_.LastRun.date, 34041);
  EXPECT_EQ(run_.LastRun.time, 52215);
  EXPECT_EQ(board_.Read("zdlast.run").size(), 11u);
}

TEST_F(LastRunTest, UnreadableStampsFail) {
  board_.Write("zdlast.run", "abc");
  Status shorter = LoadLastRun(run_, *files_, ProgramPath());
  // The file exists, so no first stamp is made and the failure comes from the read step.
  EXPECT_EQ(shorter.code(), kReadPastEnd);
  EXPECT_EQ(shorter.place(), FailPlace(kPlaceLastRun, 2));
  board_.Write("zdlast.run", "abcdef");
  board_.SetReadOnly("zdlast.run");
  EXPECT_EQ(LoadLastRun(run_, *files_, ProgramPath()).code(), kAccessDenied);
  EXPECT_EQ(board_.Read("zdlast.run"), "abcdef");
}

TEST_F(LastRunTest, SaveStoresTheReadingInSixBytes) {
  // Longer than a record, so a save that only overwrote the start of the file would leave 14 old
  // bytes behind.
  board_.Write("zdlast.run", std::string(20, 'x'));
  ClockReading now{1993, 3, 15, 14, 30, 15};
  ASSERT_TRUE(SaveLastRun(run_, *files_, ProgramPath(), now).ok());
  EXPECT_EQ(run_.LastRun.date, 34041);
  EXPECT_EQ(run_.LastRun.time, 52215);
  EXPECT_EQ(board_.Read("zdlast.run"), std::string("\xF9\x84\xF7\xCB\x00\x00", 6));
  EXPECT_EQ(board_.List(), std::vector<std::string>{"zdlast.run"});
}

// One reading gives both halves: a run ending a hundredth before midnight
// stores that day with 23:59:59, never that day with the next day's 00:00:00.
TEST_F(LastRunTest, SaveAtMidnightKeepsDateAndTimeTogether) {
  ClockReading now{2026, 12, 16, 23, 59, 59};
  ASSERT_TRUE(SaveLastRun(run_, *files_, ProgramPath(), now).ok());
  EXPECT_EQ(run_.LastRun.date, DayNumberOf(16, 12, 2026));
  EXPECT_EQ(run_.LastRun.time, 86399);
}

}  // namespace
