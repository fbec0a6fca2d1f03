#include "filelist/download_batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/failure_places.h"
#include "filelist/area_search.h"
#include "filelist/settle_writes.h"
#include "platform/host_facts.h"
#include "support/captured_events.h"
#include "support/fake_env.h"
#include "support/fault_file_system.h"
#include "support/recording_journal.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

const std::string kFoo = "FOO.ZIP      [07] A nice file\r\n";
const std::string kFooRaised = "FOO.ZIP      [08] A nice file\r\n";
const std::string kBar = "BAR.ARJ      [02] Another file\r\n";
const std::string kBaz = "BAZ.LZH      Yet another\r\n";  // no counter yet: its raise makes it longer
const std::string kBazRaised = "BAZ.LZH      [01] Yet another\r\n";

// A board of two areas, "one" and "two", listed in that order by host path.
class RecordDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run.Settings.CounterTemplate = ShortText("[00]");
    run.Settings.AreaListPath = ShortText(board.Path("areas.lst"));
    SetAreas({"one", "two"});
    board.MakeDir("one");
    board.MakeDir("two");
  }

  void SetAreas(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const auto& line : lines) text += (line.empty() || line[0] == ' ' ? line : board.Path(line)) + end;
    board.Write("areas.lst", text);
  }

  // Another node puts an upload in list "one", which holds kBar and then
  // kFoo or kBaz: at its head in a list written anew, or appended.
  void AnotherNodeWrites(const std::string& upload, bool write_anew) {
    if (write_anew) {
      std::string was = board.Read("one/files.bbs");
      board.Write("one/files.bbs", upload + was.substr(kBar.size()) + kBar);
    } else {
      std::ofstream(board.Path("one/files.bbs"), std::ios::app | std::ios::binary) << upload;
    }
  }

  // Looks the name up and commits it alone, as a run does for a download
  // with none near it; returns what was echoed.
  std::string Record(const std::string& name) {
    last = Lookup(name);
    if (last.ok()) last = batch.Commit();
    EXPECT_TRUE(last.ok()) << name << ": " << last.code() << " " << last.reason();
    return events.Take();
  }
  // As Record, for a lookup that is to fail; returns how.
  Status RecordFailing(const std::string& name) {
    last = Lookup(name);
    if (last.ok()) last = batch.Commit();
    EXPECT_FALSE(last.ok()) << name;
    batch.Abandon();
    return last;
  }
  // The lookup alone: the raise waits in the batch.
  Status Lookup(const std::string& name) {
    bool raised = false;
    return batch.RecordDownload(ShortText(name), raised);
  }
  // The list's inode: a list raised where it stands keeps it.
  uint64_t InodeOf(const std::string& relative) {
    FileIdentity identity;
    EXPECT_TRUE(host_files->IdentifyFile(ShortText(board.Path(relative)), &identity).ok());
    return identity.inode;
  }

  TempBoard board;
  std::unique_ptr<FileSystem> host_files = NewHostFileSystem(DriveMap());
  FaultFileSystem faults{*host_files};
  CapturedEvents events;
  FakeClock clock;
  RunState run;
  RecordingJournal journal;
  DownloadBatch batch{run, faults, events, clock, journal};
  Status last;
};

TEST_F(RecordDownloadTest, RaisesTheFirstListedLineWhereItStandsAndEchoesIt) {
  board.Write("one/files.bbs", kBar + kFoo + kBaz);
  uint64_t inode = InodeOf("one/files.bbs");
  EXPECT_EQ(Record("FOO.ZIP"), " FOO.ZIP      [08] A nice file\n");
  EXPECT_EQ(board.Read("one/files.bbs"), kBar + kFooRaised + kBaz);
  EXPECT_EQ(InodeOf("one/files.bbs"), inode) << "raised in place";
  EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(run.TargetCount, 1);
  EXPECT_EQ(run.HitCount, 1);
  // Of the list, only the byte that changed was written.
  int writes = 0;
  for (const FileOperation& op : faults.trace()) writes += op.name == "write";
  EXPECT_EQ(writes, 1);
}

// Only the raised line's bytes change: every other byte of the list stays as
// it was, whatever its line ends, its long lines, or a Ctrl-Z and what
// follows it. A raise that keeps the line's length is written in place; one
// that changes it copies the list through files.bak.
TEST_F(RecordDownloadTest, ListShapes) {
  const std::string long_tail = std::string(300, 'L') + "END";
  const std::string long_line = "BAR.ARJ      [02] " + long_tail;
  const std::string full_foo = "FOO.ZIP      " + std::string(242, 'd');  // 255 characters
  struct Case {
    const char* what;
    const char* name;
    std::string before, after;
    bool in_place;
  } cases[] = {
      {"first line", "FOO.ZIP", kFoo + kBar + kBaz, kFooRaised + kBar + kBaz, true},
      {"last line", "FOO.ZIP", kBar + kBaz + kFoo, kBar + kBaz + kFooRaised, true},
      {"only line", "FOO.ZIP", kFoo, kFooRaised, true},
      {"last line without line end stays so", "FOO.ZIP", kBar + "FOO.ZIP      [07] x", kBar + "FOO.ZIP      [08] x",
       true},
      {"other lines without line end stay so", "FOO.ZIP", "FOO.ZIP      x\r\nBAR.ARJ", "FOO.ZIP      [01] x\r\nBAR.ARJ",
       false},
      {"two lines for one name", "FOO.ZIP", kFoo + kBar + kFoo, kFooRaised + kBar + kFoo, true},
      {"lower-case list word", "FOO.ZIP", "foo.zip      [03] x\r\n", "foo.zip      [04] x\r\n", true},
      {"blanks before the word", "FOO.ZIP", "  FOO.ZIP    [03] x\r\n", "  FOO.ZIP    [04] x\r\n", true},
      {"Ctrl-Z and what follows kept", "FOO.ZIP", kFoo + kBar + "\x1a" + "MORE.ZIP     [01] after\r\n",
       kFooRaised + kBar + "\x1a" + "MORE.ZIP     [01] after\r\n", true},
      {"Ctrl-Z kept by a copy", "BAZ.LZH", kBaz + "\x1a" + "MORE.ZIP     [01] after\r\n",
       kBazRaised + "\x1a" + "MORE.ZIP     [01] after\r\n", false},
      {"line end of CR alone", "FOO.ZIP", "FOO.ZIP      [07] x\rBAR.ARJ\r", "FOO.ZIP      [08] x\rBAR.ARJ\r", true},
      {"long lines kept whole", "FOO.ZIP", long_line + "\r\n" + kFoo + long_line,
       long_line + "\r\n" + kFooRaised + long_line, true},
      {"long raised line keeps its tail", "FOO.ZIP", "FOO.ZIP      [07] " + long_tail + "\r\n" + kBar,
       "FOO.ZIP      [08] " + long_tail + "\r\n" + kBar, true},
      {"full line grows, nothing cut", "FOO.ZIP", full_foo + "TAIL\r\n",
       "FOO.ZIP      [01] " + std::string(242, 'd') + "TAIL\r\n", false},
      {"counter grows past its width", "FOO.ZIP", "FOO.ZIP      [99] x\r\n" + kBar, "FOO.ZIP      [100] x\r\n" + kBar,
       false},
      {"blanks around the counter made one", "FOO.ZIP", "FOO.ZIP        [07]    x\n" + kBar,
       "FOO.ZIP      [08] x\n" + kBar, false},
      {"LF-only list", "FOO.ZIP", "BAR.ARJ      [02] y\nFOO.ZIP      [07] x\n" + long_tail + "\n",
       "BAR.ARJ      [02] y\nFOO.ZIP      [08] x\n" + long_tail + "\n", true},
      {"each line keeps its own end", "BAZ.LZH", "BAR.ARJ\nBAZ.LZH      x\r\nBAZ\rQUX\n",
       "BAR.ARJ\nBAZ.LZH      [01] x\r\nBAZ\rQUX\n", false},
  };
  for (const auto& c : cases) {
    board.Write("one/files.bbs", c.before);
    uint64_t inode = InodeOf("one/files.bbs");
    Record(c.name);
    EXPECT_EQ(board.Read("one/files.bbs"), c.after) << c.what;
    EXPECT_EQ(InodeOf("one/files.bbs") == inode, c.in_place) << c.what;
    EXPECT_FALSE(board.Exists("one/files.bak")) << c.what;
  }
  EXPECT_EQ(run.HitCount, std::size(cases));
}

TEST_F(RecordDownloadTest, NamesNoListHoldsChangeNothing) {
  const std::string list = kBar + "MY_FILE.ZIP  [01] x\r\n" + "FOO.ZIPX     [01] x\r\n" + "XFOO.ZIP     [01] x\r\n";
  board.Write("one/files.bbs", list);
  EXPECT_EQ(Record("FOO.ZIP"), "");
  EXPECT_EQ(Record("MYFILE.ZIP"), "");
  EXPECT_EQ(board.Read("one/files.bbs"), list);
  EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(run.TargetCount, 2);
  EXPECT_EQ(run.HitCount, 0);
  EXPECT_TRUE(journal.stored.empty()) << "nothing to write, nothing journaled";
}

TEST_F(RecordDownloadTest, OnlyTheFirstAreaThatListsTheNameIsChanged) {
  board.Write("one/files.bbs", kBar);
  board.Write("two/files.bbs", kFoo);
  board.MakeDir("three");
  board.Write("three/files.bbs", kFoo);
  SetAreas({"one", "two", "three"});
  Record("FOO.ZIP");
  EXPECT_EQ(board.Read("one/files.bbs"), kBar);
  EXPECT_EQ(board.Read("two/files.bbs"), kFooRaised);
  EXPECT_EQ(board.Read("three/files.bbs"), kFoo);
}

TEST_F(RecordDownloadTest, AreasWithoutAListArePassedOver) {
  board.MakeDir("nolist");
  board.MakeDir("dirlist/files.bbs");
  board.Write("two/files.bbs", kFoo);
  SetAreas({"missing", "nolist", "dirlist", "", "   ", "two"});
  Record("FOO.ZIP");
  EXPECT_EQ(board.Read("two/files.bbs"), kFooRaised);
  EXPECT_EQ(run.HitCount, 1);
}

TEST_F(RecordDownloadTest, AreaLineFormsAndCaseBlindNames) {
  board.Write("two/FILES.BBS", kBaz);
  SetAreas({"two\\ Uploads and more"});  // trailing backslash, and words after the directory
  Record("BAZ.LZH");
  // The list, copied over, keeps the name it had on disk.
  EXPECT_EQ(board.List("two"), std::vector<std::string>{"FILES.BBS"});
  EXPECT_EQ(board.Read("two/FILES.BBS"), kBazRaised);
}

TEST_F(RecordDownloadTest, StaleBackupIsClearedAndGone) {
  board.Write("one/files.bbs", kBaz);
  board.Write("one/files.bak", std::string(5000, 'S'));
  Record("BAZ.LZH");
  EXPECT_EQ(board.Read("one/files.bbs"), kBazRaised);
  EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
}

TEST_F(RecordDownloadTest, SameFileThreeTimesInThreeBatches) {
  board.Write("one/files.bbs", kBar + kFoo);
  std::string shown = Record("FOO.ZIP");
  shown += Record("FOO.ZIP");
  shown += Record("FOO.ZIP");
  EXPECT_EQ(shown, " FOO.ZIP      [08] A nice file\n FOO.ZIP      [09] A nice file\n FOO.ZIP      [10] A nice file\n");
  EXPECT_EQ(board.Read("one/files.bbs"), kBar + "FOO.ZIP      [10] A nice file\r\n");
  EXPECT_EQ(run.TargetCount, 3);
  EXPECT_EQ(run.HitCount, 3);
}

TEST_F(RecordDownloadTest, EchoShowsSeventyCharacters) {
  std::string description(100, 'x');
  board.Write("one/files.bbs", "FOO.ZIP      [07] " + description + "\r\n");
  EXPECT_EQ(Record("FOO.ZIP"), " " + ("FOO.ZIP      [08] " + description).substr(0, 70) + "\n");
}

TEST_F(RecordDownloadTest, EchoShowsTheLineAsWrittenPastItsFirst255) {
  // The rebuilt head is short, but the line goes on past its first 255
  // characters: the echo is the line's first 70 as it now stands, the kept
  // rest included, as it is for every line whatever its end.
  const std::string rest = "[05] the counter written past the first 255 characters";
  for (const char* end : {"\r\n", "\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    board.Write("one/files.bbs", kBar + "FOO.ZIP" + std::string(248, ' ') + rest + end + kBaz);
    std::string echo = Record("FOO.ZIP");
    std::string list = board.Read("one/files.bbs");
    std::string raised = list.substr(kBar.size(), list.find(end, kBar.size()) - kBar.size());
    ASSERT_GT(raised.size(), 70u);
    EXPECT_EQ(echo, " " + raised.substr(0, 70) + "\n");
    EXPECT_NE(echo.find("[05]"), std::string::npos) << echo;
  }
}

// A counter that cannot be raised ends the lookup with nothing written, shown
// or counted, also in later areas that list the name.
TEST_F(RecordDownloadTest, CounterThatIsNoNumberLeavesTheListAlone) {
  const std::string list = kBar + "FOO.ZIP      [Shareware] A game\r\n";
  board.Write("one/files.bbs", list);
  board.Write("two/files.bbs", kFoo);
  EXPECT_EQ(Record("FOO.ZIP"), "");
  EXPECT_EQ(board.Read("one/files.bbs"), list);
  EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(board.Read("two/files.bbs"), kFoo);
  EXPECT_EQ(run.TargetCount, 1);
  EXPECT_EQ(run.HitCount, 0);
}

TEST_F(RecordDownloadTest, EmptyAreaListSettingNamesNoAreas) {
  run.Settings.AreaListPath = ShortText();
  board.Write("files.bbs", kFoo);  // would be found if the empty path meant anything
  EXPECT_EQ(Record("FOO.ZIP"), "");
  EXPECT_EQ(run.TargetCount, 1);
  EXPECT_EQ(run.HitCount, 0);
}

TEST_F(RecordDownloadTest, AreaListOfNoLines) {
  board.Write("areas.lst", "");
  Record("FOO.ZIP");
  board.Write("areas.lst", "\x1a" + board.Path("one") + "\r\n");
  board.Write("one/files.bbs", kFoo);
  Record("FOO.ZIP");
  EXPECT_EQ(board.Read("one/files.bbs"), kFoo);
  EXPECT_EQ(run.TargetCount, 2);
}

TEST_F(RecordDownloadTest, MissingAreaListFails) {
  run.Settings.AreaListPath = ShortText(board.Path("nowhere.lst"));
  Status s = RecordFailing("FOO.ZIP");
  EXPECT_EQ(s.code(), kFileNotFound);
  EXPECT_EQ(s.place(), FailPlace(kPlaceAreaSearch, 1));
}

// The list's lock needs write access: a read-only list fails as it is
// locked, before anything is written or shown, whether it would be raised in
// place or copied.
TEST_F(RecordDownloadTest, ReadOnlyListFailsBeforeAnythingIsWritten) {
  for (const char* name : {"FOO.ZIP", "BAZ.LZH"}) {
    board.Write("one/files.bbs", kFoo + kBar + kBaz);
    board.SetReadOnly("one/files.bbs");
    Status s = RecordFailing(name);
    EXPECT_EQ(s.code(), kAccessDenied);
    EXPECT_EQ(s.place(), kLockList);
    EXPECT_EQ(board.Read("one/files.bbs"), kFoo + kBar + kBaz);
    EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
    EXPECT_EQ(events.Take(), "");
    EXPECT_EQ(run.HitCount, 0) << "no list was raised";
    board.SetWritable("one/files.bbs");
  }
}

TEST_F(RecordDownloadTest, LinkPlantedAsBackupIsNotFollowed) {
  if (kWindowsHost) GTEST_SKIP() << "symbolic links: Windows lets only privileged users make them";
  board.Write("one/files.bbs", kBaz);
  board.Write("elsewhere.txt", "precious\r\n");
  ASSERT_EQ(symlink(board.Path("elsewhere.txt").c_str(), board.Path("one/files.bak").c_str()), 0);
  EXPECT_EQ(RecordFailing("BAZ.LZH").code(), kAccessDenied);
  EXPECT_EQ(board.Read("elsewhere.txt"), "precious\r\n");
  EXPECT_EQ(board.Read("one/files.bbs"), kBaz);
}

// A backup that is the list itself would be emptied while the list is copied
// into it: each way it can happen is refused before anything is written.
TEST_F(RecordDownloadTest, BackupThatIsTheListIsRefused) {
  const std::string list = kBar + kFoo + kBaz;
  // files.bak hard-linked to files.bbs.
  board.Write("one/files.bbs", list);
  ASSERT_EQ(link(board.Path("one/files.bbs").c_str(), board.Path("one/files.bak").c_str()), 0);
  Status linked = RecordFailing("BAZ.LZH");
  EXPECT_EQ(linked.code(), kAccessDenied);
  EXPECT_EQ(linked.place(), kCheckBackup);
  EXPECT_EQ(board.Read("one/files.bbs"), list);
  unlink(board.Path("one/files.bak").c_str());

  // files.bbs a link to a file named files.bak.
  if (kWindowsHost) return;  // only privileged users make symbolic links there
  unlink(board.Path("one/files.bbs").c_str());
  board.Write("two/files.bak", list);
  ASSERT_EQ(symlink(board.Path("two/files.bak").c_str(), board.Path("one/files.bbs").c_str()), 0);
  EXPECT_EQ(RecordFailing("BAZ.LZH").code(), kAccessDenied);
  EXPECT_EQ(board.Read("two/files.bak"), list);

  // An area whose path holds a NUL: the system would stop at it, so that
  // files.bak and files.bbs would both be "one/files.bbs".
  unlink(board.Path("one/files.bbs").c_str());
  board.Write("one/files.bbs", list);
  board.Write("areas.lst", board.Path("one/files.bbs") + std::string(1, '\0') + "x\r\n");
  Status nul = RecordFailing("FOO.ZIP");
  EXPECT_EQ(nul.code(), kPathNotFound);
  EXPECT_EQ(nul.place(), FailPlace(kPlaceAreaSearch, 10));
  EXPECT_EQ(board.Read("one/files.bbs"), list);
  EXPECT_EQ(run.HitCount, 0);
}

// A failure in writing a list is reported at its place (a copy's writes
// are flushed as it is synced), after the journal has the batch: a list copied keeps its old bytes and no files.bak is
// left; one written in place holds its line old or new, never anything else.
TEST_F(RecordDownloadTest, FailuresWhileWritingAList) {
  struct Case {
    const char* name;
    const char* operation;
    const char* path;  // part of the path the failing operation is on
    int code;
    uint32_t place;
  } cases[] = {
      {"BAZ.LZH", "create", "files.bak", 5, kCreateBackup},
      {"BAZ.LZH", "write", "files.bak", 101, kSyncBackup},
      {"BAZ.LZH", "sync", "files.bak", 101, kSyncBackup},
      {"BAZ.LZH", "close", "files.bak", 101, kCloseBackup},
      {"BAZ.LZH", "replace", "files.bbs", 5, kReplaceList},
      {"BAZ.LZH", "syncdir", "files.bbs", 101, kSyncDirectory},
      {"FOO.ZIP", "write", "files.bbs", 101, kWriteRaisedLine},
      {"FOO.ZIP", "sync", "files.bbs", 101, kSyncList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.operation);
    board.Write("one/files.bbs", kBar + kFoo + kBaz);
    FaultFileSystem failing(*host_files);
    failing.FailAt(c.operation, c.path, 1, c.code);
    RecordingJournal kept;
    DownloadBatch alone(run, failing, events, clock, kept);
    bool raised = false;
    Status s = alone.RecordDownload(ShortText(c.name), raised);
    if (s.ok()) s = alone.Commit();
    alone.Abandon();
    EXPECT_EQ(s.code(), c.code);
    EXPECT_EQ(s.place(), c.place);
    EXPECT_EQ(kept.stored.size(), 1u) << "the journal has the batch first";
    EXPECT_EQ(kept.forgotten, 0) << "and keeps it";
    std::string now = board.Read("one/files.bbs");
    if (std::string(c.operation) == "syncdir") {
      EXPECT_EQ(now, kBar + kFoo + kBazRaised) << "renamed, not yet durable";
    } else if (std::string(c.operation) == "sync" && std::string(c.name) == "FOO.ZIP") {
      EXPECT_EQ(now, kBar + kFooRaised + kBaz) << "written, not yet durable";
    } else {
      EXPECT_EQ(now, kBar + kFoo + kBaz);
    }
    EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
    events.Take();
  }
}

// ---- Several raises in one batch --------------------------------------------

TEST_F(RecordDownloadTest, ABatchWritesEachListOnceBehindTheJournal) {
  board.Write("one/files.bbs", kBar + kFoo);
  board.Write("two/files.bbs", kBaz);
  uint64_t one = InodeOf("one/files.bbs"), two = InodeOf("two/files.bbs");
  const std::string echoes =
      " BAR.ARJ      [03] Another file\n FOO.ZIP      [08] A nice file\n BAZ.LZH      [01] Yet another\n";
  journal.on_store = [&](const std::vector<ListWrite>&) {
    // Nothing is written yet.
    EXPECT_EQ(board.Read("one/files.bbs"), kBar + kFoo);
    EXPECT_EQ(board.Read("two/files.bbs"), kBaz);
    EXPECT_FALSE(board.Exists("two/files.bak"));
  };
  ASSERT_TRUE(Lookup("BAR.ARJ").ok());
  ASSERT_TRUE(Lookup("FOO.ZIP").ok());
  ASSERT_TRUE(Lookup("BAZ.LZH").ok());
  EXPECT_EQ(events.Take(), echoes) << "each raise is shown as it is found";
  EXPECT_EQ(run.HitCount, 0) << "counted once on disk";
  ASSERT_TRUE(batch.Commit().ok());
  EXPECT_EQ(run.HitCount, 3);
  EXPECT_EQ(board.Read("one/files.bbs"), "BAR.ARJ      [03] Another file\r\n" + kFooRaised);
  EXPECT_EQ(board.Read("two/files.bbs"), kBazRaised);
  EXPECT_EQ(InodeOf("one/files.bbs"), one) << "written in place";
  EXPECT_NE(InodeOf("two/files.bbs"), two) << "copied over";
  int copies = 0, syncs = 0;
  for (const FileOperation& op : faults.trace()) {
    copies += op.name == "create";
    syncs += op.name == "sync" && op.path.find("one") != std::string::npos;
  }
  EXPECT_EQ(copies, 1) << "only the list whose line grows is copied";
  EXPECT_EQ(syncs, 1) << "a list written in place is flushed once";

  // The journal had every line, old and new bytes, before any was written,
  // and forgot them once all stood.
  ASSERT_EQ(journal.stored.size(), 1u);
  const std::vector<ListWrite>& writes = journal.stored[0];
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].path, ShortText(board.Path("one") + "\\files.bbs"));
  EXPECT_EQ(writes[0].offset, 0u);
  EXPECT_EQ(writes[1].offset, kBar.size());
  EXPECT_EQ(writes[1].name, ShortText("FOO.ZIP"));
  EXPECT_EQ(writes[1].old_bytes, "FOO.ZIP      [07] A nice file");
  EXPECT_EQ(writes[1].new_bytes, "FOO.ZIP      [08] A nice file");
  EXPECT_EQ(writes[1].counter, 8);
  EXPECT_EQ(writes[1].raises, 1u);
  EXPECT_FALSE(writes[1].copied);
  EXPECT_EQ(writes[1].inode, one);
  EXPECT_TRUE(writes[2].copied);
  EXPECT_EQ(journal.forgotten, 1);
}

// A popular file costs one write however often it is sent: a line raised
// again before its batch is written is raised again in memory, and echoed.
TEST_F(RecordDownloadTest, ALineRaisedAgainIsRaisedInTheBatch) {
  board.Write("one/files.bbs", kFoo + kBaz);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Lookup("FOO.ZIP").ok());
  ASSERT_TRUE(Lookup("BAZ.LZH").ok());
  ASSERT_TRUE(Lookup("BAZ.LZH").ok());
  EXPECT_EQ(events.Take(),
            " FOO.ZIP      [08] A nice file\n FOO.ZIP      [09] A nice file\n FOO.ZIP      [10] A nice file\n"
            " BAZ.LZH      [01] Yet another\n BAZ.LZH      [02] Yet another\n");
  ASSERT_TRUE(batch.Commit().ok());
  EXPECT_EQ(board.Read("one/files.bbs"), "FOO.ZIP      [10] A nice file\r\nBAZ.LZH      [02] Yet another\r\n");
  EXPECT_EQ(run.HitCount, 5);
  ASSERT_EQ(journal.stored.size(), 1u);
  ASSERT_EQ(journal.stored[0].size(), 2u);
  EXPECT_EQ(journal.stored[0][0].raises, 3u);
  EXPECT_EQ(journal.stored[0][0].counter, 10);
  EXPECT_EQ(journal.stored[0][1].raises, 2u);
}

TEST_F(RecordDownloadTest, DueWhenFullOrHeldTooLong) {
  std::string list;
  for (int i = 0; i < DownloadBatch::kMaxLines; ++i) list += "F" + std::to_string(100 + i) + ".ZIP     [00] x\r\n";
  board.Write("one/files.bbs", list);
  EXPECT_FALSE(batch.Due());
  ASSERT_TRUE(Lookup("F100.ZIP").ok());
  EXPECT_FALSE(batch.Due());
  clock.SleepMillis(DownloadBatch::kMaxHoldMillis);
  EXPECT_TRUE(batch.Due()) << "the board's nodes wait for the locked list";
  ASSERT_TRUE(batch.Commit().ok());
  EXPECT_FALSE(batch.Due());
  // The same line again and again fills nothing; as many lines as a batch
  // holds fill it.
  for (int i = 0; i < 2 * DownloadBatch::kMaxLines; ++i) ASSERT_TRUE(Lookup("F100.ZIP").ok());
  EXPECT_FALSE(batch.Due());
  for (int i = 1; i < DownloadBatch::kMaxLines; ++i) ASSERT_TRUE(Lookup("F" + std::to_string(100 + i) + ".ZIP").ok());
  EXPECT_TRUE(batch.Due());
}

// A node holding the list's lock is waited for, with the batch's other lists
// written and let go first, so that no one waits for the other.
TEST_F(RecordDownloadTest, ALockedListIsWaitedForWithNothingElseHeld) {
  board.Write("one/files.bbs", kBar);
  board.Write("two/files.bbs", kFoo);
  ASSERT_TRUE(Lookup("BAR.ARJ").ok());
  std::unique_ptr<UpdatableFile> node;
  bool busy = false;
  ASSERT_TRUE(host_files->OpenLocked(ShortText(board.Path("two/files.bbs")), false, &node, &busy).ok());
  // The node lets go once the run asks for the lock a second time, to wait
  // for it: by then the batch holding BAR.ARJ is written, and one/ free.
  faults.At("lock", "two", 2, [&](const FileOperation&) {
    EXPECT_EQ(board.Read("one/files.bbs"), "BAR.ARJ      [03] Another file\r\n");
    std::unique_ptr<UpdatableFile> one;
    bool one_busy = true;
    EXPECT_TRUE(host_files->OpenLocked(ShortText(board.Path("one/files.bbs")), false, &one, &one_busy).ok());
    EXPECT_FALSE(one_busy);
    if (kWindowsHost) node.reset();
    return 0;
  });
  // Where the host shows it, the node lets go only once the run is seen
  // waiting for it.
  std::thread release;
  if (!kWindowsHost) {
    release = std::thread([&] {
      EXPECT_TRUE(WaitForLockWaiter(board.Path("two/files.bbs"))) << "the run did not wait for the node";
      node.reset();
    });
  }
  Status looked = Lookup("FOO.ZIP");
  if (release.joinable()) release.join();
  ASSERT_TRUE(looked.ok()) << looked.reason();
  ASSERT_TRUE(batch.Commit().ok());
  EXPECT_EQ(board.Read("two/files.bbs"), kFooRaised);
}

// Another writer that ignores the lock changes the list between the lookup
// and the write: its change is kept and the line raised where it stands.
TEST_F(RecordDownloadTest, AListChangedUnderTheBatchIsReadAgain) {
  const std::string upload = "NEW.ZIP      Uploaded on node 2\r\n";
  struct Case {
    const char* name;    // raised in place, or copied
    const char* moment;  // the operation before which the other writer writes
    long nth;            // the how-manieth of them on list one
    bool write_anew;     // or appends
  } cases[] = {
      {"FOO.ZIP", "read", 0, false},  {"FOO.ZIP", "read", 0, true},     {"BAZ.LZH", "create", 1, false},
      {"BAZ.LZH", "create", 1, true}, {"BAZ.LZH", "replace", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.moment + (c.write_anew ? " anew" : " appended"));
    const std::string line = std::string(c.name) == "FOO.ZIP" ? kFoo : kBaz;
    const std::string raised = std::string(c.name) == "FOO.ZIP" ? kFooRaised : kBazRaised;
    // A host that replaces no open file lets the list go before the rename,
    // and keeps no old file to carry a late append from.
    if (!host_files->CanReplaceOpenFiles() && std::string(c.moment) == "replace") continue;
    long nth = c.nth;
    if (nth == 0) {
      // The last read of the list before its line is written, found on a
      // run with no other writer.
      board.Write("one/files.bbs", kBar + line);
      FaultFileSystem dry(*host_files);
      RecordingJournal unused;
      DownloadBatch alone(run, dry, events, clock, unused);
      bool done = false;
      ASSERT_TRUE(alone.RecordDownload(ShortText(c.name), done).ok());
      ASSERT_TRUE(alone.Finish().ok());
      for (const FileOperation& op : dry.trace()) {
        if (op.name == "write") break;
        if (op.name == "read" && op.path.find("one") != std::string::npos) ++nth;
      }
    }
    board.Write("one/files.bbs", kBar + line);
    FaultFileSystem live(*host_files);
    live.At(c.moment, "one", nth, [&](const FileOperation&) {
      AnotherNodeWrites(upload, c.write_anew);
      return 0;
    });
    RecordingJournal kept;
    DownloadBatch alone(run, live, events, clock, kept);
    bool done = false;
    ASSERT_TRUE(alone.RecordDownload(ShortText(c.name), done).ok());
    // At "replace" the other writer's append lands after the last look, in
    // the list about to be replaced: it is carried over when the run ends.
    ASSERT_TRUE(alone.Finish().ok());
    EXPECT_EQ(board.Read("one/files.bbs"), c.write_anew ? upload + raised + kBar : kBar + raised + upload);
  }
  events.Take();
}

// A writer that rewrites the list at every look keeps the batch from ever
// being written: the run ends with 5 rather than write over its lines.
TEST_F(RecordDownloadTest, AListChangedAtEveryLookFails) {
  board.Write("one/files.bbs", kBar + kFoo);
  ASSERT_TRUE(Lookup("FOO.ZIP").ok());
  int n = 0;
  for (long nth = 1; nth < 100; ++nth) {
    faults.At("read", "one", nth, [&](const FileOperation&) {
      board.Write("one/files.bbs", "UP" + std::to_string(++n) + ".ZIP      New\r\n" + board.Read("one/files.bbs"));
      return 0;
    });
  }
  Status s = batch.Commit();
  EXPECT_EQ(s.code(), kAccessDenied);
  EXPECT_EQ(s.place(), kListKeptChanging);
  EXPECT_EQ(board.Read("one/files.bbs").find("[08]"), std::string::npos) << "nothing raised";
}

// A host that will not replace a file held open (Windows) has a list copied
// over let go just before the rename; a writer that comes in then is seen,
// and the list read again under the lock.
TEST_F(RecordDownloadTest, AHostThatReplacesNoOpenFileLetsTheListGoFirst) {
  const std::string upload = "NEW.ZIP      Uploaded on node 2\r\n";
  // The last look at the list before it is replaced, found on a dry run.
  long last_look = 0;
  {
    board.Write("one/files.bbs", kBar + kBaz);
    FaultFileSystem dry(*host_files);
    dry.replaces_open_files = false;
    RecordingJournal unused;
    DownloadBatch alone(run, dry, events, clock, unused);
    bool raised = false;
    ASSERT_TRUE(alone.RecordDownload(ShortText("BAZ.LZH"), raised).ok());
    ASSERT_TRUE(alone.Finish().ok());
    EXPECT_EQ(board.Read("one/files.bbs"), kBar + kBazRaised);
    EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
    for (const FileOperation& op : dry.trace()) {
      if (op.name == "replace") break;
      if (op.name == "identify" && op.path.find("one") != std::string::npos) ++last_look;
    }
  }
  for (bool write_anew : {false, true}) {
    board.Write("one/files.bbs", kBar + kBaz);
    FaultFileSystem live(*host_files);
    live.replaces_open_files = false;
    live.At("identify", "one", last_look, [&](const FileOperation&) {
      AnotherNodeWrites(upload, write_anew);
      return 0;
    });
    RecordingJournal unused;
    DownloadBatch alone(run, live, events, clock, unused);
    bool raised = false;
    ASSERT_TRUE(alone.RecordDownload(ShortText("BAZ.LZH"), raised).ok());
    ASSERT_TRUE(alone.Finish().ok());
    EXPECT_EQ(board.Read("one/files.bbs"), write_anew ? upload + kBazRaised + kBar : kBar + kBazRaised + upload);
  }
  events.Take();
}

// A writer that ignores the lock, or waited for it on the old file, still has
// a list that was copied over open and appends to it: what it wrote is
// carried into the new list. One that rewrote the old file instead has
// nothing carried over: its bytes would not fit what the new list holds.
TEST_F(RecordDownloadTest, WhatIsAppendedToACopiedListIsCarriedOver) {
  if (!host_files->CanReplaceOpenFiles()) {
    GTEST_SKIP() << "a node holding the list open keeps this host from replacing it at all";
  }
  board.Write("one/files.bbs", kBaz);
  std::ofstream node(board.Path("one/files.bbs"), std::ios::app | std::ios::binary);
  ASSERT_TRUE(Lookup("BAZ.LZH").ok());
  ASSERT_TRUE(batch.Commit().ok());
  node << "LATE.ZIP     Appended to the old list\r\n";
  node.close();
  ASSERT_TRUE(batch.Finish().ok());
  EXPECT_EQ(board.Read("one/files.bbs"), kBazRaised + "LATE.ZIP     Appended to the old list\r\n");
  EXPECT_EQ(run.HitCount, 1);

  board.Write("two/files.bbs", kBaz);
  std::fstream rewriter(board.Path("two/files.bbs"), std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(Lookup("BAZ.LZH").ok());  // one/ lists it first
  SetAreas({"two"});
  ASSERT_TRUE(Lookup("BAZ.LZH").ok());
  ASSERT_TRUE(batch.Commit().ok());
  rewriter.seekp(0);
  rewriter << "OTHER.ZIP    A list written anew in the old file\r\n";
  rewriter.close();
  ASSERT_TRUE(batch.Finish().ok());
  EXPECT_EQ(board.Read("two/files.bbs"), kBazRaised);
  events.Take();
}

// A break while the batch takes a list's lock again, after a writer that
// ignores the lock put another file in the list's place, ends the commit: the
// batch is given up, and the journal keeps it for the next run to finish.
TEST_F(RecordDownloadTest, ABreakWhileTheListIsLockedAgain) {
  // The last look at the list before it is replaced, found on a dry run.
  long last_look = 0;
  {
    board.Write("one/files.bbs", kBar + kBaz);
    FaultFileSystem dry(*host_files);
    dry.replaces_open_files = false;
    RecordingJournal unused;
    DownloadBatch alone(run, dry, events, clock, unused);
    bool raised = false;
    ASSERT_TRUE(alone.RecordDownload(ShortText("BAZ.LZH"), raised).ok());
    ASSERT_TRUE(alone.Finish().ok());
    for (const FileOperation& op : dry.trace()) {
      if (op.name == "replace") break;
      if (op.name == "identify" && op.path.find("one") != std::string::npos) ++last_look;
    }
  }
  board.Write("one/files.bbs", kBar + kBaz);
  faults.replaces_open_files = false;
  faults.At("identify", "one", last_look, [&](const FileOperation&) {
    std::string now = board.Read("one/files.bbs");
    unlink(board.Path("one/files.bbs").c_str());
    board.Write("one/files.bbs", now + "NEW.ZIP      Put in its place\r\n");
    return 0;
  });
  // The lookup's lock is the first; the one taken again, the second.
  faults.At("lock", "one", 2, [](const FileOperation&) { return kBreakStatus; });
  ASSERT_TRUE(Lookup("BAZ.LZH").ok());
  Status s = batch.Commit();
  EXPECT_TRUE(s.IsBreak()) << s.code() << " " << s.reason();
  EXPECT_FALSE(batch.Pending());
  ASSERT_TRUE(batch.Finish().ok());
  ASSERT_EQ(journal.stored.size(), 1u);
  EXPECT_EQ(journal.forgotten, 0);
  RecordingJournal next_run;
  ASSERT_TRUE(SettleWrites(*host_files, run.Settings.CounterTemplate, journal.stored[0], next_run, events).ok());
  EXPECT_EQ(board.Read("one/files.bbs"), kBar + kBazRaised + "NEW.ZIP      Put in its place\r\n");
  events.Take();
}

// ---- Lookups that keep what they read ---------------------------------------

// The board changes a list, or the area list, as the next lookup starts: that
// lookup sees the change, as one reading every file afresh would. The lists
// and the area list end their lines in each of the ways a board's editors do,
// so that where a kept line starts is right for each.
TEST_F(RecordDownloadTest, ChangesBetweenTwoLookupsAreSeen) {
  // Files written in place get a time of their own: a second write within
  // the same tick of the clock, keeping the size, would go unseen (README).
  int moment = 0;
  auto touch = [&](const std::string& relative) {
    std::filesystem::last_write_time(board.Path(relative), std::filesystem::file_time_type::clock::now() -
                                                               std::chrono::hours(1) + std::chrono::seconds(++moment));
  };
  const std::string long_tail = std::string(300, 'L');
  for (const std::string end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(end == "\n" ? "LF" : end == "\r" ? "CR" : "CR LF");
    FaultFileSystem seam(*host_files);
    RecordingJournal unused;
    DownloadBatch alone(run, seam, events, clock, unused);
    auto count = [&](const std::string& name) {
      bool raised = false;
      Status s = alone.RecordDownload(ShortText(name), raised);
      if (s.ok()) s = alone.Commit();
      EXPECT_TRUE(s.ok()) << name << ": " << s.reason();
      return events.Take();
    };
    auto at_next_lookup = [&](std::function<void()> change) {
      seam.At("open", "areas.lst", 1, [change](const FileOperation&) {
        change();
        return 0;
      });
    };
    const std::string bar = "BAR.ARJ      [02] " + long_tail + end;
    const std::string foo = "FOO.ZIP      [07] A nice file" + end;
    const std::string upload = "FOO.ZIP      [03] Uploaded again" + end;
    SetAreas({"one", "two"}, end);
    touch("areas.lst");
    board.Write("one/files.bbs", bar);
    board.Write("two/files.bbs", bar + foo);
    const int hits = run.HitCount;
    EXPECT_EQ(count("FOO.ZIP"), " FOO.ZIP      [08] A nice file\n");
    at_next_lookup([&] { std::ofstream(board.Path("one/files.bbs"), std::ios::app | std::ios::binary) << upload; });
    EXPECT_EQ(count("FOO.ZIP"), " FOO.ZIP      [04] Uploaded again\n");
    at_next_lookup([&] {
      SetAreas({"two", "one"}, end);  // the same size
      touch("areas.lst");
    });
    EXPECT_EQ(count("FOO.ZIP"), " FOO.ZIP      [09] A nice file\n");
    at_next_lookup([&] { unlink(board.Path("two/files.bbs").c_str()); });
    EXPECT_EQ(count("FOO.ZIP"), " FOO.ZIP      [05] Uploaded again\n");
    at_next_lookup([&] {
      board.Write("one/files.bbs", bar + "FOO.ZIP      [40] Uploaded again" + end);  // the same size
      touch("one/files.bbs");
    });
    EXPECT_EQ(count("FOO.ZIP"), " FOO.ZIP      [41] Uploaded again\n");
    // A line added to the area list, ended as its others are, after the
    // lookups before read it to its end.
    board.Write("three/files.bbs", "NEW.ZIP      [00] x" + end);
    EXPECT_EQ(count("NEW.ZIP"), "");
    at_next_lookup([&] {
      std::ofstream(board.Path("areas.lst"), std::ios::app | std::ios::binary) << board.Path("three") << end;
    });
    EXPECT_EQ(count("NEW.ZIP"), " NEW.ZIP      [01] x\n");
    EXPECT_EQ(count("BAR.ARJ"), " BAR.ARJ      [03] " + long_tail.substr(0, 52) + "\n");
    EXPECT_TRUE(alone.Finish().ok());
    EXPECT_EQ(board.Read("one/files.bbs"),
              "BAR.ARJ      [03] " + long_tail + end + "FOO.ZIP      [41] Uploaded again" + end);
    EXPECT_EQ(board.Read("three/files.bbs"), "NEW.ZIP      [01] x" + end);
    EXPECT_EQ(run.HitCount - hits, 7);
  }
}

// The same lookups with nothing kept between them, for a batch that must
// read every file afresh.
TEST_F(RecordDownloadTest, LookupsThatKeepNothing) {
  batch.KeepListsBetweenLookups(false);
  board.Write("one/files.bbs", kBar + kFoo);
  EXPECT_EQ(Record("FOO.ZIP"), " FOO.ZIP      [08] A nice file\n");
  EXPECT_EQ(Record("BAR.ARJ"), " BAR.ARJ      [03] Another file\n");
  int reads = 0;
  for (const FileOperation& op : faults.trace())
    reads += op.name == "read" && op.path.find("areas.lst") != std::string::npos;
  EXPECT_EQ(reads, 2) << "the area list read at each lookup";
}

// A list copied over whose owner could not be given back is noted.
TEST_F(RecordDownloadTest, AnOwnerNotKeptIsNoted) {
  FaultFileSystem files(*host_files);
  files.loses_owners = true;
  board.Write("one/files.bbs", kBaz);
  RecordingJournal unused;
  DownloadBatch alone(run, files, events, clock, unused);
  bool raised = false;
  ASSERT_TRUE(alone.RecordDownload(ShortText("BAZ.LZH"), raised).ok());
  ASSERT_TRUE(alone.Commit().ok());
  EXPECT_EQ(events.notes, std::vector<std::string>{ShownPath(board.Path("one") + "\\files.bbs") +
                                                   ": the rewritten list could not be given back its owner; it now "
                                                   "belongs to the user running zandrel"});
}

}  // namespace
