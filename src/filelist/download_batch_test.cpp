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

#include "filelist/area_search.h"
#include "support/captured_lines.h"
#include "support/fake_env.h"
#include "support/fault_file_system.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

const std::string kFoo = "FOO.ZIP      [07] A nice file\r\n";
const std::string kFooRaised = "FOO.ZIP      [08] A nice file\r\n";
const std::string kBar = "BAR.ARJ      [02] Another file\r\n";
const std::string kBaz = "BAZ.LZH      Yet another\r\n";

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

  // Another node puts an upload in list "one", which holds kBar and kFoo:
  // at its head in a list written anew, or appended.
  void AnotherNodeWrites(const std::string& upload, bool write_anew) {
    if (write_anew) {
      board.Write("one/files.bbs", upload + kFoo + kBar);
    } else {
      std::ofstream(board.Path("one/files.bbs"), std::ios::app | std::ios::binary) << upload;
    }
  }

  // Looks the name up and commits it alone, as a run does for a download
  // with none near it; returns what was shown on the console.
  std::string Record(const std::string& name) {
    last = Lookup(name);
    if (last.ok()) last = batch.Commit();
    EXPECT_TRUE(last.ok()) << name << ": " << last.code() << " " << last.reason();
    return console.Take();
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
    return batch.RecordDownload(ShortText(name), ++offset, raised);
  }

  TempBoard board;
  std::unique_ptr<FileSystem> host_files = NewHostFileSystem(DriveMap());
  FaultFileSystem faults{*host_files};
  CapturedLines console;
  FakeProcess process;
  FakeClock clock;
  RunState run;
  ProgressRecord record;
  // What the record held each time it was stored, with the lists as they
  // stood then: it must be stored before any list is replaced.
  std::vector<ProgressRecord> stored;
  std::function<void()> on_store;
  DownloadBatch batch{run, faults, console, process, clock, record, [this] {
                        stored.push_back(record);
                        if (on_store) on_store();
                        return Status();
                      }};
  uint64_t offset = 0;
  Status last;
};

TEST_F(RecordDownloadTest, RaisesTheFirstListedLineAndEchoesIt) {
  board.Write("one/files.bbs", kBar + kFoo + kBaz);
  EXPECT_EQ(Record("FOO.ZIP"), " FOO.ZIP      [08] A nice file\n");
  EXPECT_EQ(board.Read("one/files.bbs"), kBar + kFooRaised + kBaz);
  EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(run.TargetCount, 1);
  EXPECT_EQ(run.HitCount, 1);
}

TEST_F(RecordDownloadTest, ListShapes) {
  const std::string long_tail = std::string(300, 'L') + "END";
  const std::string long_line = "BAR.ARJ      [02] " + long_tail;
  const std::string full_foo = "FOO.ZIP      " + std::string(242, 'd');  // 255 characters
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"first line", kFoo + kBar + kBaz, kFooRaised + kBar + kBaz},
      {"last line", kBar + kBaz + kFoo, kBar + kBaz + kFooRaised},
      {"only line", kFoo, kFooRaised},
      {"last line without line end", kBar + "FOO.ZIP      [07] x", kBar + "FOO.ZIP      [08] x\r\n"},
      {"other lines without line end are ended", "FOO.ZIP      x\r\nBAR.ARJ", "FOO.ZIP      [01] x\r\nBAR.ARJ\r\n"},
      {"two lines for one name", kFoo + kBar + kFoo, kFooRaised + kBar + kFoo},
      {"lower-case list word", "foo.zip      [03] x\r\n", "foo.zip      [04] x\r\n"},
      {"blanks before the word", "  FOO.ZIP    [03] x\r\n", "  FOO.ZIP    [04] x\r\n"},
      {"Ctrl-Z and what follows dropped", kFoo + kBar + "\x1a" + "junk\r\n", kFooRaised + kBar},
      {"line end of CR alone", "FOO.ZIP      [07] x\rBAR.ARJ\r", "FOO.ZIP      [08] x\r\nBAR.ARJ\r\n"},
      {"long lines copied whole", long_line + "\r\n" + kFoo + long_line,
       long_line + "\r\n" + kFooRaised + long_line + "\r\n"},
      {"long raised line keeps its tail", "FOO.ZIP      [07] " + long_tail + "\r\n" + kBar,
       "FOO.ZIP      [08] " + long_tail + "\r\n" + kBar},
      {"full line grows, nothing cut", full_foo + "TAIL\r\n",
       "FOO.ZIP      [01] " + std::string(242, 'd') + "TAIL\r\n"},
      {"LF-only list keeps LF", "BAR.ARJ      [02] y\nFOO.ZIP      [07] x\n" + long_tail + "\n",
       "BAR.ARJ      [02] y\nFOO.ZIP      [08] x\n" + long_tail + "\n"},
      {"each line keeps its own end", "BAR.ARJ\nFOO.ZIP      [07] x\r\nBAZ\rQUX\n",
       "BAR.ARJ\nFOO.ZIP      [08] x\r\nBAZ\r\nQUX\n"},
      {"raised LF line with a long tail", "FOO.ZIP      [07] " + long_tail + "\nBAR.ARJ\n",
       "FOO.ZIP      [08] " + long_tail + "\nBAR.ARJ\n"},
      {"unended last line takes the end before it", "BAR.ARJ\nFOO.ZIP      [07] x", "BAR.ARJ\nFOO.ZIP      [08] x\n"},
      {"unended only line gets CR LF", "FOO.ZIP      [07] x", "FOO.ZIP      [08] x\r\n"},
  };
  for (const auto& c : cases) {
    board.Write("one/files.bbs", c.before);
    Record("FOO.ZIP");
    EXPECT_EQ(board.Read("one/files.bbs"), c.after) << c.what;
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
  board.Write("two/FILES.BBS", kFoo);
  SetAreas({"two\\ Uploads and more"});  // trailing backslash, and words after the directory
  Record("FOO.ZIP");
  // The list keeps the name it had on disk.
  EXPECT_EQ(board.List("two"), std::vector<std::string>{"FILES.BBS"});
  EXPECT_EQ(board.Read("two/FILES.BBS"), kFooRaised);
}

TEST_F(RecordDownloadTest, StaleBackupIsOverwrittenAndGone) {
  board.Write("one/files.bbs", kFoo);
  board.Write("one/files.bak", std::string(5000, 'S'));
  Record("FOO.ZIP");
  EXPECT_EQ(board.Read("one/files.bbs"), kFooRaised);
  EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
}

TEST_F(RecordDownloadTest, SameFileThreeTimes) {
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

TEST_F(RecordDownloadTest, HitCountWrapsAfter65535) {
  board.Write("one/files.bbs", kFoo);
  run.HitCount = 65535;
  Record("FOO.ZIP");
  EXPECT_EQ(run.HitCount, 0);
}

TEST_F(RecordDownloadTest, MissingAreaListFails) {
  run.Settings.AreaListPath = ShortText(board.Path("nowhere.lst"));
  Status s = RecordFailing("FOO.ZIP");
  EXPECT_EQ(s.code(), kFileNotFound);
  EXPECT_EQ(s.place(), FailPlace(kPlaceAreaSearch, 1));
}

// The list's lock needs write access: a read-only list fails as it is
// locked, before anything is written or shown.
TEST_F(RecordDownloadTest, ReadOnlyListFailsBeforeAnythingIsWritten) {
  board.Write("one/files.bbs", kFoo + kBar);
  board.SetReadOnly("one/files.bbs");
  Status s = RecordFailing("FOO.ZIP");
  EXPECT_EQ(s.code(), kAccessDenied);
  EXPECT_EQ(s.place(), FailPlace(kPlaceListRewrite, kLockList));
  EXPECT_EQ(board.Read("one/files.bbs"), kFoo + kBar);
  EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(console.Take(), "");
  EXPECT_EQ(run.HitCount, 0) << "no list was raised";
}

TEST_F(RecordDownloadTest, LinkPlantedAsBackupIsNotFollowed) {
  if (kWindowsHost) GTEST_SKIP() << "symbolic links: Windows lets only privileged users make them";
  board.Write("one/files.bbs", kFoo);
  board.Write("elsewhere.txt", "precious\r\n");
  ASSERT_EQ(symlink(board.Path("elsewhere.txt").c_str(), board.Path("one/files.bak").c_str()), 0);
  EXPECT_EQ(RecordFailing("FOO.ZIP").code(), kAccessDenied);
  EXPECT_EQ(board.Read("elsewhere.txt"), "precious\r\n");
  EXPECT_EQ(board.Read("one/files.bbs"), kFoo);
}

// A backup that is the list itself would be emptied while the list is copied
// into it: each way it can happen is refused before anything is written.
TEST_F(RecordDownloadTest, BackupThatIsTheListIsRefused) {
  const std::string list = kBar + kFoo + kBaz;
  // files.bak hard-linked to files.bbs.
  board.Write("one/files.bbs", list);
  ASSERT_EQ(link(board.Path("one/files.bbs").c_str(), board.Path("one/files.bak").c_str()), 0);
  Status linked = RecordFailing("FOO.ZIP");
  EXPECT_EQ(linked.code(), kAccessDenied);
  EXPECT_EQ(linked.place(), FailPlace(kPlaceListRewrite, kCheckBackup));
  EXPECT_EQ(board.Read("one/files.bbs"), list);
  unlink(board.Path("one/files.bak").c_str());

  // files.bbs a link to a file named files.bak.
  if (kWindowsHost) return;  // only privileged users make symbolic links there
  unlink(board.Path("one/files.bbs").c_str());
  board.Write("two/files.bak", list);
  ASSERT_EQ(symlink(board.Path("two/files.bak").c_str(), board.Path("one/files.bbs").c_str()), 0);
  EXPECT_EQ(RecordFailing("FOO.ZIP").code(), kAccessDenied);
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

// Each failure after files.bak is made leaves files.bbs as it was, and no
// files.bak behind.
TEST_F(RecordDownloadTest, FailuresDuringTheRewriteKeepTheList) {
  struct Case {
    const char* operation;
    int code;
  } cases[] = {{"create", 5}, {"write", 101}, {"sync", 101}, {"close", 101}, {"replace", 5}};
  for (const auto& c : cases) {
    board.Write("one/files.bbs", kBar + kFoo);
    // Only the rewrite is failed: the search reads the same list first.
    FaultFileSystem failing(*host_files);
    bool replace = std::string(c.operation) == "replace";
    failing.FailAt(c.operation, replace ? "files.bbs" : "files.bak", 1, c.code);
    ProgressRecord unused;
    DownloadBatch alone(run, failing, console, process, clock, unused, [] { return Status(); });
    bool raised = false;
    Status s = alone.RecordDownload(ShortText("FOO.ZIP"), 1, raised);
    if (s.ok()) s = alone.Commit();
    alone.Abandon();
    EXPECT_EQ(s.code(), c.code) << c.operation;
    EXPECT_EQ(s.place() >> 16, kPlaceListRewrite) << c.operation;
    EXPECT_EQ(board.Read("one/files.bbs"), kBar + kFoo) << c.operation;
    EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"}) << c.operation;
  }
}

// ---- Several raises in one batch --------------------------------------------

TEST_F(RecordDownloadTest, ABatchWritesEachListOnceAndStoresTheRecordFirst) {
  board.Write("one/files.bbs", kBar + kFoo);
  board.Write("two/files.bbs", kBaz);
  const std::string echoes =
      " BAR.ARJ      [03] Another file\n FOO.ZIP      [08] A nice file\n BAZ.LZH      [01] Yet another\n";
  on_store = [&] {
    // Nothing is replaced yet; both copies are whole on disk.
    EXPECT_EQ(board.Read("one/files.bbs"), kBar + kFoo);
    EXPECT_EQ(board.Read("one/files.bak"), "BAR.ARJ      [03] Another file\r\n" + kFooRaised);
    EXPECT_EQ(board.Read("two/files.bak"), "BAZ.LZH      [01] Yet another\r\n");
  };
  ASSERT_TRUE(Lookup("BAR.ARJ").ok());
  ASSERT_TRUE(Lookup("FOO.ZIP").ok());
  ASSERT_TRUE(Lookup("BAZ.LZH").ok());
  EXPECT_EQ(console.Take(), echoes) << "each raise is shown as it is found";
  EXPECT_EQ(run.HitCount, 0) << "counted once on disk";
  ASSERT_TRUE(batch.Commit().ok());
  EXPECT_EQ(run.HitCount, 3);
  EXPECT_EQ(board.Read("one/files.bbs"), "BAR.ARJ      [03] Another file\r\n" + kFooRaised);
  EXPECT_EQ(board.Read("two/files.bbs"), "BAZ.LZH      [01] Yet another\r\n");
  int copies = 0;
  for (const FileOperation& op : faults.trace()) copies += op.name == "create";
  EXPECT_EQ(copies, 2) << "one copy per list";

  // The record named every raise, and each list's identity after its replace.
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored[0].lists.size(), 2u);
  ASSERT_EQ(stored[0].raises.size(), 3u);
  EXPECT_EQ(stored[0].raises[0].offset, 1u);
  EXPECT_EQ(stored[0].raises[1].name, "FOO.ZIP");
  EXPECT_EQ(stored[0].raises[1].counter, 8);
  for (const PendingList& list : stored[0].lists) {
    FileIdentity now;
    ASSERT_TRUE(host_files->IdentifyFile(list.path, &now).ok());
    EXPECT_TRUE(now == list.after) << list.path.View();
  }
  EXPECT_EQ(batch.TakeReplacedDirectories().size(), 2u);
}

TEST_F(RecordDownloadTest, ALineRaisedAgainCommitsFirst) {
  board.Write("one/files.bbs", kFoo);
  ASSERT_TRUE(Lookup("FOO.ZIP").ok());
  ASSERT_TRUE(Lookup("FOO.ZIP").ok());
  ASSERT_TRUE(batch.Commit().ok());
  EXPECT_EQ(console.Take(), " FOO.ZIP      [08] A nice file\n FOO.ZIP      [09] A nice file\n");
  EXPECT_EQ(board.Read("one/files.bbs"), "FOO.ZIP      [09] A nice file\r\n");
  EXPECT_EQ(run.HitCount, 2);
}

TEST_F(RecordDownloadTest, DueWhenFullOrHeldTooLong) {
  board.Write("one/files.bbs", kFoo + kBar);
  EXPECT_FALSE(batch.Due());
  ASSERT_TRUE(Lookup("FOO.ZIP").ok());
  EXPECT_FALSE(batch.Due());
  clock.SleepMillis(DownloadBatch::kMaxHoldMillis);
  EXPECT_TRUE(batch.Due()) << "the board's nodes wait for the locked list";
  ASSERT_TRUE(batch.Commit().ok());
  EXPECT_FALSE(batch.Due());
}

// A node holding the list's lock is waited for, with the batch's other lists
// written and let go first, so that no one waits for the other.
TEST_F(RecordDownloadTest, ALockedListIsWaitedForWithNothingElseHeld) {
  board.Write("one/files.bbs", kBar);
  board.Write("two/files.bbs", kFoo);
  ASSERT_TRUE(Lookup("BAR.ARJ").ok());
  std::unique_ptr<ReadableFile> node;
  bool busy = false;
  ASSERT_TRUE(host_files->OpenLocked(ShortText(board.Path("two/files.bbs")), false, &node, &busy).ok());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // By now the batch holding BAR.ARJ was written: one/ is free again.
    std::unique_ptr<ReadableFile> one;
    bool one_busy = true;
    EXPECT_TRUE(host_files->OpenLocked(ShortText(board.Path("one/files.bbs")), false, &one, &one_busy).ok());
    EXPECT_FALSE(one_busy);
    node.reset();
  });
  ASSERT_TRUE(Lookup("FOO.ZIP").ok());
  release.join();
  ASSERT_TRUE(batch.Commit().ok());
  EXPECT_EQ(board.Read("one/files.bbs"), "BAR.ARJ      [03] Another file\r\n");
  EXPECT_EQ(board.Read("two/files.bbs"), kFooRaised);
}

// Another writer that ignores the lock changes the list between the lookup
// and the replace: its change is kept and the line raised where it stands.
// A host that will not replace a file held open (Windows) has the list let go
// just before it is replaced; a writer that comes in then is seen, and the
// list read again under the lock.
TEST_F(RecordDownloadTest, AHostThatReplacesNoOpenFileLetsTheListGoFirst) {
  const std::string upload = "NEW.ZIP      Uploaded on node 2\r\n";
  // The last look at the list before it is replaced, found on a dry run.
  long last_look = 0;
  {
    board.Write("one/files.bbs", kBar + kFoo);
    FaultFileSystem dry(*host_files);
    dry.replaces_open_files = false;
    ProgressRecord unused;
    DownloadBatch alone(run, dry, console, process, clock, unused, [] { return Status(); });
    bool raised = false;
    ASSERT_TRUE(alone.RecordDownload(ShortText("FOO.ZIP"), 1, raised).ok());
    ASSERT_TRUE(alone.Finish().ok());
    EXPECT_EQ(board.Read("one/files.bbs"), kBar + kFooRaised);
    EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
    for (const FileOperation& op : dry.trace()) {
      if (op.name == "replace") break;
      if (op.name == "identify" && op.path.find("one") != std::string::npos) ++last_look;
    }
  }
  for (bool write_anew : {false, true}) {
    board.Write("one/files.bbs", kBar + kFoo);
    FaultFileSystem live(*host_files);
    live.replaces_open_files = false;
    live.At("identify", "one", last_look, [&](const FileOperation&) {
      AnotherNodeWrites(upload, write_anew);
      return 0;
    });
    ProgressRecord unused;
    DownloadBatch alone(run, live, console, process, clock, unused, [] { return Status(); });
    bool raised = false;
    ASSERT_TRUE(alone.RecordDownload(ShortText("FOO.ZIP"), 1, raised).ok());
    ASSERT_TRUE(alone.Finish().ok());
    EXPECT_EQ(board.Read("one/files.bbs"), write_anew ? upload + kFooRaised + kBar : kBar + kFooRaised + upload);
  }
}

TEST_F(RecordDownloadTest, AListChangedUnderTheBatchIsReadAgain) {
  const std::string upload = "NEW.ZIP      Uploaded on node 2\r\n";
  struct Case {
    const char* moment;  // the operation before which the other writer writes
    bool write_anew;     // or appends
  } cases[] = {{"create", false}, {"replace", false}, {"create", true}};
  for (const Case& c : cases) {
    // A host that replaces no open file lets the list go before the rename,
    // and keeps no old file to carry a late append from: a writer that
    // comes between the last look and the rename is not seen there.
    if (!host_files->CanReplaceOpenFiles() && std::string(c.moment) == "replace") continue;
    board.Write("one/files.bbs", kBar + kFoo);
    FaultFileSystem live(*host_files);
    bool done = false;
    live.At(c.moment, "", 1, [&](const FileOperation&) {
      if (done) return 0;
      done = true;
      AnotherNodeWrites(upload, c.write_anew);
      return 0;
    });
    ProgressRecord unused;
    DownloadBatch alone(run, live, console, process, clock, unused, [] { return Status(); });
    bool raised = false;
    ASSERT_TRUE(alone.RecordDownload(ShortText("FOO.ZIP"), 1, raised).ok());
    // At "replace" the other writer's append lands after the last look, in
    // the list about to be replaced: it is carried over when the run ends.
    ASSERT_TRUE(alone.Finish().ok()) << c.moment;
    EXPECT_EQ(board.Read("one/files.bbs"), c.write_anew ? upload + kFooRaised + kBar : kBar + kFooRaised + upload)
        << c.moment;
  }
}

// A writer that ignores the lock and still has the old list open appends to
// it just after it was replaced: what it wrote is carried into the new list.
TEST_F(RecordDownloadTest, WhatIsAppendedToTheReplacedListIsCarriedOver) {
  if (!host_files->CanReplaceOpenFiles()) {
    GTEST_SKIP() << "a node holding the list open keeps this host from replacing it at all";
  }
  board.Write("one/files.bbs", kFoo);
  std::ofstream node(board.Path("one/files.bbs"), std::ios::app | std::ios::binary);
  ASSERT_TRUE(Lookup("FOO.ZIP").ok());
  ASSERT_TRUE(batch.Commit().ok());
  node << "LATE.ZIP     Appended to the old list\r\n";
  node.close();
  ASSERT_TRUE(batch.Finish().ok());
  EXPECT_EQ(board.Read("one/files.bbs"), kFooRaised + "LATE.ZIP     Appended to the old list\r\n");
  EXPECT_EQ(run.HitCount, 1);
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
    ProgressRecord unused;
    DownloadBatch alone(run, seam, console, process, clock, unused, [] { return Status(); });
    auto count = [&](const std::string& name) {
      bool raised = false;
      Status s = alone.RecordDownload(ShortText(name), ++offset, raised);
      if (s.ok()) s = alone.Commit();
      EXPECT_TRUE(s.ok()) << name << ": " << s.reason();
      return console.Take();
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
    // A rewritten list keeps LF; a CR alone is written CR LF.
    const std::string written = end == "\r" ? "\r\n" : end;
    EXPECT_EQ(board.Read("one/files.bbs"),
              "BAR.ARJ      [03] " + long_tail + written + "FOO.ZIP      [41] Uploaded again" + written);
    EXPECT_EQ(board.Read("three/files.bbs"), "NEW.ZIP      [01] x" + written);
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

// A list whose owner could not be given back is named on standard error, once.
TEST_F(RecordDownloadTest, AnOwnerNotKeptIsSaid) {
  class OwnerLost : public FaultFileSystem {
   public:
    using FaultFileSystem::FaultFileSystem;
    Status CreateReplacement(const ShortText& path, const ShortText& original, std::unique_ptr<WritableFile>* file,
                             bool* owner_kept) override {
      Status s = FaultFileSystem::CreateReplacement(path, original, file, owner_kept);
      *owner_kept = false;
      return s;
    }
  } files(*host_files);
  board.Write("one/files.bbs", kFoo);
  ProgressRecord unused;
  DownloadBatch alone(run, files, console, process, clock, unused, [] { return Status(); });
  bool raised = false;
  for (uint64_t n = 1; n <= 2; ++n) {
    ASSERT_TRUE(alone.RecordDownload(ShortText("FOO.ZIP"), n, raised).ok());
    ASSERT_TRUE(alone.Commit().ok());
  }
  EXPECT_EQ(process.err, "zandrel: " + board.Path("one") + "\\files.bbs" +
                             ": the rewritten list could not be given back its owner; it now belongs to the user "
                             "running zandrel\n");
}

}  // namespace
