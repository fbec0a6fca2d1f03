#include "filelist/area_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fault_seam.h"
#include "run/globals.h"
#include "support/temp_board.h"

namespace {

const std::string kFoo = "FOO.ZIP      [07] A nice file\r\n";
const std::string kFooRaised = "FOO.ZIP      [08] A nice file\r\n";
const std::string kBar = "BAR.ARJ      [02] Another file\r\n";
const std::string kBaz = "BAZ.LZH      Yet another\r\n";

// A board of two areas, "one" and "two", listed in that order by host path.
class RecordDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings = SettingsRecord();
    Settings.CounterTemplate = ShortText("[00]");
    Settings.AreaListPath = ShortText(board.Path("areas.lst"));
    TargetCount = 0;
    HitCount = 0;
    SetAreas({"one", "two"});
    board.MakeDir("one");
    board.MakeDir("two");
  }
  void TearDown() override {
    Settings = SettingsRecord();
    dos::SetFaultHook(nullptr);
  }

  void SetAreas(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (line.empty() || line[0] == ' ' ? line : board.Path(line)) + "\r\n";
    board.Write("areas.lst", text);
  }

  // Runs the lookup and returns what it wrote to the console.
  std::string Record(const std::string& name) {
    testing::internal::CaptureStdout();
    RecordDownload(ShortText(name));
    return testing::internal::GetCapturedStdout();
  }

  TempBoard board;
};

TEST_F(RecordDownloadTest, RaisesTheFirstListedLineAndEchoesIt) {
  board.Write("one/files.bbs", kBar + kFoo + kBaz);
  EXPECT_EQ(Record("FOO.ZIP"), " FOO.ZIP      [08] A nice file\n");
  EXPECT_EQ(board.Read("one/files.bbs"), kBar + kFooRaised + kBaz);
  EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(TargetCount, 1);
  EXPECT_EQ(HitCount, 1);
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
      {"long lines copied whole", long_line + "\r\n" + kFoo + long_line, long_line + "\r\n" + kFooRaised + long_line + "\r\n"},
      {"long raised line keeps its tail", "FOO.ZIP      [07] " + long_tail + "\r\n" + kBar,
       "FOO.ZIP      [08] " + long_tail + "\r\n" + kBar},
      {"full line grows, nothing cut", full_foo + "TAIL\r\n", "FOO.ZIP      [01] " + std::string(242, 'd') + "TAIL\r\n"},
      {"LF-only list kept whole", "FOO.ZIP      [07] x\nBAR.ARJ      [02] y\n" + long_tail + "\n",
       "FOO.ZIP      [08] x\nBAR.ARJ      [02] y\n" + long_tail + "\n\r\n"},
  };
  for (const auto& c : cases) {
    board.Write("one/files.bbs", c.before);
    Record("FOO.ZIP");
    EXPECT_EQ(board.Read("one/files.bbs"), c.after) << c.what;
    EXPECT_FALSE(board.Exists("one/files.bak")) << c.what;
  }
  EXPECT_EQ(HitCount, std::size(cases));
}

TEST_F(RecordDownloadTest, NamesNoListHoldsChangeNothing) {
  const std::string list = kBar + "MY_FILE.ZIP  [01] x\r\n" + "FOO.ZIPX     [01] x\r\n" + "XFOO.ZIP     [01] x\r\n";
  board.Write("one/files.bbs", list);
  EXPECT_EQ(Record("FOO.ZIP"), "");
  EXPECT_EQ(Record("MYFILE.ZIP"), "");
  EXPECT_EQ(board.Read("one/files.bbs"), list);
  EXPECT_EQ(board.List("one"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(TargetCount, 2);
  EXPECT_EQ(HitCount, 0);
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
  EXPECT_EQ(HitCount, 1);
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
  EXPECT_EQ(TargetCount, 3);
  EXPECT_EQ(HitCount, 3);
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
  EXPECT_EQ(TargetCount, 1);
  EXPECT_EQ(HitCount, 0);
}

TEST_F(RecordDownloadTest, EmptyAreaListSettingNamesNoAreas) {
  Settings.AreaListPath = ShortText();
  board.Write("files.bbs", kFoo);  // would be found if the empty path meant anything
  EXPECT_EQ(Record("FOO.ZIP"), "");
  EXPECT_EQ(TargetCount, 1);
  EXPECT_EQ(HitCount, 0);
}

TEST_F(RecordDownloadTest, AreaListOfNoLines) {
  board.Write("areas.lst", "");
  Record("FOO.ZIP");
  board.Write("areas.lst", "\x1a" + board.Path("one") + "\r\n");
  board.Write("one/files.bbs", kFoo);
  Record("FOO.ZIP");
  EXPECT_EQ(board.Read("one/files.bbs"), kFoo);
  EXPECT_EQ(TargetCount, 2);
}

using RecordDownloadDeathTest = RecordDownloadTest;

TEST_F(RecordDownloadDeathTest, MissingAreaListEndsTheRun) {
  Settings.AreaListPath = ShortText(board.Path("nowhere.lst"));
  EXPECT_EXIT(RecordDownload(ShortText("FOO.ZIP")), testing::ExitedWithCode(2), "");
}

TEST_F(RecordDownloadDeathTest, ReadOnlyListFailsWithItsCopyComplete) {
  board.Write("one/files.bbs", kFoo + kBar);
  board.SetReadOnly("one/files.bbs");
  EXPECT_EXIT(RecordDownload(ShortText("FOO.ZIP")), testing::ExitedWithCode(5), "");
  EXPECT_EQ(board.Read("one/files.bbs"), kFoo + kBar);
  EXPECT_EQ(board.Read("one/files.bak"), kFooRaised + kBar);
}

TEST_F(RecordDownloadDeathTest, LinkPlantedAsBackupIsNotFollowed) {
  board.Write("one/files.bbs", kFoo);
  board.Write("elsewhere.txt", "precious\r\n");
  ASSERT_EQ(symlink(board.Path("elsewhere.txt").c_str(), board.Path("one/files.bak").c_str()), 0);
  EXPECT_EXIT(RecordDownload(ShortText("FOO.ZIP")), testing::ExitedWithCode(5), "");
  EXPECT_EQ(board.Read("elsewhere.txt"), "precious\r\n");
  EXPECT_EQ(board.Read("one/files.bbs"), kFoo);
}

// Each failure after files.bak is made leaves files.bbs as it was.
TEST_F(RecordDownloadDeathTest, FailuresDuringTheRewriteKeepTheList) {
  struct Case {
    const char* operation;
    int code;
  } cases[] = {{"create", 5}, {"write", 101}, {"sync", 101}, {"close", 101}, {"replace", 5}};
  for (const auto& c : cases) {
    board.Write("one/files.bbs", kBar + kFoo);
    static const Case* current;
    current = &c;
    EXPECT_EXIT(
        {
          // Only the rewrite is failed: the search reads the same list first.
          dos::SetFaultHook([](const char* operation, const char* path) {
            std::string p(path);
            bool rewrite_step = std::string(operation) != "create" || p.find("files.bak") != std::string::npos;
            return std::string(operation) == current->operation && rewrite_step ? current->code : 0;
          });
          RecordDownload(ShortText("FOO.ZIP"));
        },
        testing::ExitedWithCode(c.code), "")
        << c.operation;
    EXPECT_EQ(board.Read("one/files.bbs"), kBar + kFoo) << c.operation;
  }
}

TEST_F(RecordDownloadDeathTest, FailureReportNamesThePlace) {
  board.Write("one/files.bbs", kFoo);
  board.SetReadOnly("one/files.bbs");
  EXPECT_EXIT(
      {
        // The report goes to standard output; send it where the death test looks.
        dup2(2, 1);
        RecordDownload(ShortText("FOO.ZIP"));
      },
      testing::ExitedWithCode(5), "Runtime error 005 at 0005:[0-9A-F]{4}\\.");
}

}  // namespace
