#include "filelist/area_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fault_file_system.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

const std::string kFoo = "FOO.ZIP      [07] A nice file\r\n";
const std::string kFooRaised = "FOO.ZIP      [08] A nice file\r\n";
const std::string kBar = "BAR.ARJ      [02] Another file\r\n";
const std::string kBaz = "BAZ.LZH      Yet another\r\n";

// The console lines a lookup writes, each ended by "\n".
class CapturedLines : public LineSink {
 public:
  void WriteLine(std::string_view text) override {
    text_.append(text);
    text_ += '\n';
  }
  std::string Take() { return std::exchange(text_, std::string()); }

 private:
  std::string text_;
};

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

  void SetAreas(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (line.empty() || line[0] == ' ' ? line : board.Path(line)) + "\r\n";
    board.Write("areas.lst", text);
  }

  // Runs the lookup and returns what it wrote to the console.
  std::string Record(const std::string& name) {
    last = RecordDownload(run, faults, console, ShortText(name));
    EXPECT_TRUE(last.ok()) << name << ": " << last.code();
    return console.Take();
  }
  // Runs a lookup that is to fail, and returns how.
  Status RecordFailing(const std::string& name) {
    last = RecordDownload(run, faults, console, ShortText(name));
    EXPECT_FALSE(last.ok()) << name;
    return last;
  }

  TempBoard board;
  std::unique_ptr<FileSystem> host_files = NewHostFileSystem(DriveMap());
  FaultFileSystem faults{*host_files};
  CapturedLines console;
  RunState run;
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
      {"LF-only list kept whole", "FOO.ZIP      [07] x\nBAR.ARJ      [02] y\n" + long_tail + "\n",
       "FOO.ZIP      [08] x\nBAR.ARJ      [02] y\n" + long_tail + "\n\r\n"},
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

TEST_F(RecordDownloadTest, ReadOnlyListFailsWithItsCopyComplete) {
  board.Write("one/files.bbs", kFoo + kBar);
  board.SetReadOnly("one/files.bbs");
  Status s = RecordFailing("FOO.ZIP");
  EXPECT_EQ(s.code(), kAccessDenied);
  EXPECT_EQ(s.place() >> 16, kPlaceListRewrite);
  EXPECT_EQ(board.Read("one/files.bbs"), kFoo + kBar);
  EXPECT_EQ(board.Read("one/files.bak"), kFooRaised + kBar);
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

// Each failure after files.bak is made leaves files.bbs as it was.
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
    Status s = RecordDownload(run, failing, console, ShortText("FOO.ZIP"));
    EXPECT_EQ(s.code(), c.code) << c.operation;
    EXPECT_EQ(s.place() >> 16, kPlaceListRewrite) << c.operation;
    EXPECT_EQ(board.Read("one/files.bbs"), kBar + kFoo) << c.operation;
  }
}

}  // namespace
