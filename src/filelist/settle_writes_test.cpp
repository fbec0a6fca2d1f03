#include "filelist/settle_writes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/failure_places.h"
#include "support/captured_events.h"
#include "support/fault_file_system.h"
#include "support/recording_journal.h"
#include "support/temp_board.h"

namespace {

const std::string kBar = "BAR.ARJ      [02] Another file\r\n";
const std::string kFoo = "FOO.ZIP      [19] A nice file\r\n";
const std::string kFooRaised = "FOO.ZIP      [20] A nice file\r\n";
const std::string kBaz = "BAZ.LZH      Yet another\r\n";
const std::string kBazRaised = "BAZ.LZH      [01] Yet another\r\n";

class SettleWritesTest : public ::testing::Test {
 protected:
  std::string ListPath(const std::string& area = "one") { return board.Path(area) + "\\files.bbs"; }

  // FOO.ZIP raised from [19] to [20], in place, where the list the last run
  // wrote held it: after kBar.
  ListWrite FooWrite() {
    ListWrite write;
    write.path = ListPath();
    write.offset = kBar.size();
    write.name = ShortText("FOO.ZIP");
    write.raises = 1;
    write.counter = 20;
    write.old_bytes = kFoo.substr(0, kFoo.size() - 2);
    write.new_bytes = kFooRaised.substr(0, kFooRaised.size() - 2);
    return write;
  }
  // BAZ.LZH given its first counter: its list copied.
  ListWrite BazWrite(uint64_t offset) {
    ListWrite write;
    write.path = ListPath();
    write.offset = offset;
    write.copied = true;
    write.name = ShortText("BAZ.LZH");
    write.raises = 1;
    write.counter = 1;
    write.old_bytes = kBaz.substr(0, kBaz.size() - 2);
    write.new_bytes = kBazRaised.substr(0, kBazRaised.size() - 2);
    return write;
  }

  Status Settle(const std::vector<ListWrite>& writes) {
    return SettleWrites(faults, counter_template, writes, journal, events);
  }

  TempBoard board;
  std::unique_ptr<FileSystem> host_files = NewHostFileSystem(DriveMap());
  FaultFileSystem faults{*host_files};
  ShortText counter_template{"[00]"};
  RecordingJournal journal;
  CapturedEvents events;
};

// What the list holds decides, byte by byte, never its counter alone.
TEST_F(SettleWritesTest, EachWriteIsMadeOnceWhateverTheListHolds) {
  struct Case {
    const char* what;
    std::string list;
    std::string want;
    bool written;  // a write was needed, so the journal was stored again first
  } cases[] = {
      {"the write stands", kBar + kFooRaised + kBaz, kBar + kFooRaised + kBaz, false},
      {"the write was not made", kBar + kFoo + kBaz, kBar + kFooRaised + kBaz, true},
      {"a power cut tore the write", kBar + "FOO.ZIP      [10] A nice file\r\n" + kBaz, kBar + kFooRaised + kBaz, true},
      {"torn the other way", kBar + "FOO.ZIP      [29] A nice file\r\n" + kBaz, kBar + kFooRaised + kBaz, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.Write("one/files.bbs", c.list);
    RecordingJournal fresh;
    ASSERT_TRUE(SettleWrites(faults, counter_template, {FooWrite()}, fresh, events).ok());
    EXPECT_EQ(board.Read("one/files.bbs"), c.want);
    EXPECT_EQ(fresh.stored.size(), c.written ? 1u : 0u);
    EXPECT_EQ(fresh.forgotten, 1);
  }
  EXPECT_TRUE(events.notes.empty());
}

// A list copied over holds all its new lines or all its old ones; the lines
// after a grown one stand further on.
TEST_F(SettleWritesTest, ACopiedListIsCopiedAgainOnlyWhenItHoldsItsOldLines) {
  const std::string list = kBaz + kBar + kBaz;  // the second BAZ.LZH is no write of the journal
  std::vector<ListWrite> writes = {BazWrite(0)};
  board.Write("one/files.bbs", list);
  ASSERT_TRUE(Settle(writes).ok());
  EXPECT_EQ(board.Read("one/files.bbs"), kBazRaised + kBar + kBaz);
  ASSERT_TRUE(Settle(writes).ok());
  EXPECT_EQ(board.Read("one/files.bbs"), kBazRaised + kBar + kBaz) << "not copied twice";
  EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});

  // A bare name raised: its old line begins its new one.
  ListWrite bare = BazWrite(kBar.size());
  bare.old_bytes = "BAZ.LZH";
  bare.new_bytes = "BAZ.LZH      [01] ";
  board.Write("one/files.bbs", kBar + "BAZ.LZH      [01] \r\n");
  ASSERT_TRUE(Settle({bare}).ok());
  EXPECT_EQ(board.Read("one/files.bbs"), kBar + "BAZ.LZH      [01] \r\n");
  board.Write("one/files.bbs", kBar + "BAZ.LZH\r\n");
  ASSERT_TRUE(Settle({bare}).ok());
  EXPECT_EQ(board.Read("one/files.bbs"), kBar + "BAZ.LZH      [01] \r\n");
  EXPECT_TRUE(events.notes.empty());
}

// A list the board changed since, so that the line stands neither old nor
// new where it stood: it is found by name, and its counter raised by what it
// lacks of the journal's value. Said on standard error.
TEST_F(SettleWritesTest, AListChangedSinceIsJudgedByTheLinesCounter) {
  const std::string upload = "NEW.ZIP      Uploaded on node 2\r\n";
  struct Case {
    const char* what;
    std::string list;
    std::string want;
    size_t notes;
  } cases[] = {
      {"moved down, not raised", upload + kBar + kFoo, upload + kBar + kFooRaised, 1},
      {"moved down, raised", upload + kBar + kFooRaised, upload + kBar + kFooRaised, 0},
      {"raised further since", upload + kBar + "FOO.ZIP      [25] x\r\n", upload + kBar + "FOO.ZIP      [25] x\r\n", 0},
      {"taken out", upload + kBar, upload + kBar, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.notes.clear();
    board.Write("one/files.bbs", c.list);
    ASSERT_TRUE(Settle({FooWrite()}).ok());
    EXPECT_EQ(board.Read("one/files.bbs"), c.want);
    EXPECT_EQ(events.notes.size(), c.notes);
  }
}

TEST_F(SettleWritesTest, AListThatIsGoneIsSaid) {
  ASSERT_TRUE(Settle({FooWrite()}).ok());
  ASSERT_EQ(events.notes.size(), 1u);
  EXPECT_NE(events.notes[0].find("the list is gone"), std::string::npos) << events.notes[0];
  EXPECT_EQ(journal.forgotten, 1);
}

// A failure while a write is settled is a failure of the run: nothing is
// guessed from a list that could not be read.
TEST_F(SettleWritesTest, FailuresAreReported) {
  struct Case {
    const char* operation;
    int code;
    uint32_t place;
  } cases[] = {
      {"lock", 5, kLockList},
      {"identify", 5, kLockList},
      {"read", 100, FailPlace(kPlaceProgress, 6)},
      {"write", 101, kWriteRaisedLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    board.Write("one/files.bbs", kBar + kFoo + kBaz);
    FaultFileSystem failing(*host_files);
    failing.FailAt(c.operation, "files.bbs", 1, c.code);
    RecordingJournal kept;
    Status s = SettleWrites(failing, counter_template, {FooWrite()}, kept, events);
    EXPECT_EQ(s.code(), c.code);
    EXPECT_EQ(s.place(), c.place);
    EXPECT_EQ(kept.forgotten, 0);
    EXPECT_EQ(board.Read("one/files.bbs"), kBar + kFoo + kBaz);
  }
}

// Lists are settled one at a time: while one is written, the journal holds
// its writes as they are made now and the others' as they were.
TEST_F(SettleWritesTest, TheJournalKeepsTheListsNotYetSettled) {
  board.Write("one/files.bbs", kBar + kFoo + kBaz);
  board.Write("two/files.bbs", kBaz);
  ListWrite two = BazWrite(0);
  two.path = ListPath("two");
  ASSERT_TRUE(Settle({FooWrite(), two}).ok());
  EXPECT_EQ(board.Read("one/files.bbs"), kBar + kFooRaised + kBaz);
  EXPECT_EQ(board.Read("two/files.bbs"), kBazRaised);
  ASSERT_EQ(journal.stored.size(), 2u);
  ASSERT_EQ(journal.stored[0].size(), 2u);
  EXPECT_EQ(journal.stored[0][0].path, ListPath("two")) << "the list still to be settled first";
  EXPECT_EQ(journal.stored[0][1].path, ListPath("one"));
  ASSERT_EQ(journal.stored[1].size(), 1u);
  EXPECT_EQ(journal.stored[1][0].path, ListPath("two"));
  EXPECT_EQ(journal.forgotten, 1);
}

}  // namespace
