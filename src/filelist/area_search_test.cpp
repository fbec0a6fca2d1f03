#include "filelist/area_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/failure_places.h"
#include "filelist/list_index.h"
#include "support/colliding_words.h"
#include "support/fault_file_system.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

std::string Describe(const ListedLine& found) {
  if (found.number == 0) return "not listed";
  return found.list_path + " line " + std::to_string(found.number) + ": " + std::string(found.line.View());
}

TEST(ListsNameTest, TheFirstWordEndsAtABlankOrATab) {
  struct Case {
    std::string line;
    bool lists;  // FOO.ZIP
  } cases[] = {
      {"FOO.ZIP      [07] x", true}, {"foo.zip [07]", true},    {"FOO.ZIP", true},
      {"   FOO.ZIP   x", true},      {"FOO.ZIP\t[07] x", true}, {"\tFOO.ZIP\tx", true},
      {" \t FOO.ZIP", true},         {"FOO.ZIPX [07]", false},  {"FOO.ZI", false},
      {"XFOO.ZIP", false},           {"FOO.ZIP\x01 x", false},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ListsName(c.line, ShortText("FOO.ZIP")), c.lists) << c.line;
}

// Lookups of one run that keep what they read, each checked against a lookup
// that reads everything afresh. Areas "one", "two" and "three", in that order,
// by host path.
class KeptLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.AreaListPath = ShortText(board.Path("areas.lst"));
    SetAreas({"one", "two", "three"});
  }

  void SetAreas(const std::vector<std::string>& areas, const std::string& end = "\r\n") {
    std::string text;
    for (const auto& area : areas) text += board.Path(area) + end;
    Write("areas.lst", text);
  }
  // Writes a file in place, as a node's editor would, and gives it a time of
  // its own: a second write within the same tick of the file system's clock,
  // of the same size, would leave its identity as it was (see README).
  void Write(const std::string& relative, const std::string& bytes) {
    board.Write(relative, bytes);
    Touch(relative);
  }
  void Touch(const std::string& relative) {
    static int moments = 0;
    std::filesystem::last_write_time(
        board.Path(relative),
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24) + std::chrono::seconds(++moments));
  }

  // The lookup with the memory; a lookup afresh must find the same line.
  ListedLine Find(const std::string& name) {
    ListedLine kept, afresh;
    RunSummary kept_summary, afresh_summary;
    Status s = FindDownload(settings, files, ShortText(name), kept, &kept_summary, memory.get());
    EXPECT_TRUE(s.ok()) << name << ": " << s.reason();
    s = FindDownload(settings, *host, ShortText(name), afresh, &afresh_summary);
    EXPECT_TRUE(s.ok()) << name << ": " << s.reason();
    EXPECT_EQ(Describe(kept), Describe(afresh)) << name;
    EXPECT_EQ(kept.area, afresh.area) << name;
    EXPECT_TRUE(kept.read_as == afresh.read_as) << name << ": not the identity the line was read in";
    EXPECT_EQ(kept_summary.missing_directories, afresh_summary.missing_directories) << name;
    EXPECT_EQ(kept_summary.missing_lists, afresh_summary.missing_lists) << name;
    return kept;
  }
  // "AREA:NUMBER" for where the name was found ("three:2"), or "-".
  std::string Where(const std::string& name) { return Place(Find(name)); }
  static std::string Place(const ListedLine& found) {
    if (found.number == 0) return "-";
    std::string area = found.area;
    area.pop_back();  // the backslash
    return area.substr(area.find_last_of("/\\") + 1) + ":" + std::to_string(found.number);
  }
  // How many operations named `operation` on paths holding `part` the
  // lookups made since the last call.
  int Count(const std::string& operation, const std::string& part) {
    int n = 0;
    for (size_t i = seen_; i < files.trace().size(); ++i) {
      const FileOperation& op = files.trace()[i];
      n += op.name == operation && op.path.find(part) != std::string::npos;
    }
    return n;
  }
  void ForgetTrace() { seen_ = files.trace().size(); }

  TempBoard board;
  std::unique_ptr<FileSystem> host = NewHostFileSystem(DriveMap());
  FaultFileSystem files{*host};
  SettingsRecord settings;
  std::unique_ptr<LookupMemory> memory = std::make_unique<LookupMemory>();

 private:
  size_t seen_ = 0;
};

const std::string kOne =
    "FOO.ZIP      [07] A nice file\r\n"
    "                 more of its description\r\n"
    "BAR.ARJ      [02] Another file\r\n";
const std::string kTwo =
    "baz.lzh      lower case\r\n"
    "FOO.ZIP      [40] a later area\r\n";
const std::string kThree =
    "QUX.ZIP      [01] x\r\n"
    "QUX.ZIP      [05] the same name again\r\n"
    "   \x83LPHA.ZIP  the DOS upper case of 0x83 is an A\r\n";

TEST_F(KeptLookupTest, ListShapes) {
  const std::string long_line = "LONG.ZIP     " + std::string(300, 'L') + "\r\n";
  struct Case {
    const char* what;
    std::string one;
    std::vector<std::string> names;  // looked up in turn, then again
  } cases[] = {
      {"several areas", kOne, {"BAR.ARJ", "FOO.ZIP", "BAZ.LZH", "QUX.ZIP", "ALPHA.ZIP", "MORE", "NONE.ZIP"}},
      {"names in reverse order", kOne, {"ALPHA.ZIP", "QUX.ZIP", "BAZ.LZH", "BAR.ARJ", "FOO.ZIP"}},
      {"long lines", long_line + long_line + "AFTER.ZIP    x\r\n" + long_line, {"LONG.ZIP", "AFTER.ZIP", "L"}},
      {"a word cut at 255 characters", std::string(260, 'W') + "\r\n", {std::string(255, 'W')}},
      {"CR line ends and a last line without one", "A.ZIP\rB.ZIP\rC.ZIP", {"C.ZIP", "B.ZIP", "A.ZIP"}},
      {"LF line ends and a last line without one", "A.ZIP\nB.ZIP  x\n\nC.ZIP", {"C.ZIP", "B.ZIP", "A.ZIP"}},
      // LF then CR is two line ends, an empty line between.
      {"each line its own end",
       "A.ZIP\r\nB.ZIP\nC.ZIP\rD.ZIP\n\rE.ZIP\r\n\nF.ZIP\n",
       {"F.ZIP", "E.ZIP", "D.ZIP", "C.ZIP", "B.ZIP", "A.ZIP"}},
      {"long lines ended by LF",
       "LONG.ZIP     " + std::string(300, 'L') + "\nAFTER.ZIP    x\n" + long_line,
       {"AFTER.ZIP", "LONG.ZIP"}},
      {"long lines ended by CR",
       "LONG.ZIP     " + std::string(300, 'L') + "\rAFTER.ZIP    x\r" + long_line,
       {"AFTER.ZIP", "LONG.ZIP"}},
      {"a line of exactly 255 characters, then its end",
       "X.ZIP " + std::string(249, 'x') + "\nY.ZIP " + std::string(249, 'y') + "\rZ.ZIP\n",
       {"Z.ZIP", "Y.ZIP", "X.ZIP"}},
      {"nothing after Ctrl-Z",
       "A.ZIP\r\n\x1a"
       "B.ZIP\r\n",
       {"B.ZIP", "A.ZIP", "B.ZIP"}},
      {"blank and empty lines", "\r\n   \r\nA.ZIP\r\n", {"A.ZIP", ""}},
      {"words no name can be", "MY(1).ZIP    x\r\nMY_FILE.ZIP  y\r\n", {"MY_FILE.ZIP", "MY(1).ZIP"}},
      {"tabs around names", "TAB.ZIP\t[03] x\r\n\tLEAD.ZIP\ty\r\nMID\tDLE.ZIP\r\n", {"LEAD.ZIP", "TAB.ZIP", "MID"}},
      {"an empty list", "", {"FOO.ZIP", "BAZ.LZH"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    memory = std::make_unique<LookupMemory>();  // a run of its own
    Write("one/files.bbs", c.one);
    Write("two/files.bbs", kTwo);
    Write("three/files.bbs", kThree);
    for (int round = 0; round < 2; ++round) {
      for (const auto& name : c.names) Find(name);
    }
  }
  EXPECT_EQ(Where("QUX.ZIP"), "three:1");
  EXPECT_EQ(Where("ALPHA.ZIP"), "three:3");
}

// What a lookup reads once is not read again while it stays as it was: one
// look at each file's state, and the line found read alone.
TEST_F(KeptLookupTest, OnlyWhatChangedIsRead) {
  Write("one/files.bbs", kOne);
  Write("two/files.bbs", kTwo);
  Write("three/files.bbs", kThree);
  // Read part way, the area list is read on from there.
  EXPECT_EQ(Where("FOO.ZIP"), "one:1");
  EXPECT_EQ(Where("NONE.ZIP"), "-");
  std::vector<std::string> areas;
  for (const char* area : {"one", "two", "three"}) areas.push_back(board.Path(area) + "\\");
  EXPECT_EQ(memory->area_list().areas, areas);
  ForgetTrace();
  EXPECT_EQ(Where("QUX.ZIP"), "three:1");
  EXPECT_EQ(Where("BAR.ARJ"), "one:3");
  EXPECT_EQ(Where("NONE.ZIP"), "-");
  EXPECT_EQ(Count("read", "areas.lst"), 0);
  EXPECT_EQ(Count("open", "areas.lst"), 3) << "opened as a lookup afresh opens it";
  EXPECT_EQ(Count("read", "one\\"), 1) << "the line found";
  EXPECT_EQ(Count("read", "two\\"), 0);
  EXPECT_EQ(Count("identify", "two\\"), 2) << "one look at the list for each lookup that passes it";
  EXPECT_EQ(Count("stat", "two\\"), 0);

  // A list changed is read again, once.
  Write("two/files.bbs", kTwo + "NEW.ZIP      uploaded\r\n");
  EXPECT_EQ(Where("NEW.ZIP"), "two:3");
  EXPECT_EQ(Where("NONE.ZIP"), "-");
  EXPECT_EQ(Count("read", "two\\"), 2) << "its new contents, and their end";
  EXPECT_EQ(Count("read", "one\\"), 1);
}

// Whatever the board changes between two lookups is seen by the second.
TEST_F(KeptLookupTest, ChangesBetweenLookupsAreSeen) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string name;
    std::string before, after;  // where the name is found
  } cases[] = {
      {"an upload to a list before", [&] { Write("one/files.bbs", kOne + "QUX.ZIP      new\r\n"); }, "QUX.ZIP",
       "three:1", "one:4"},
      {"a counter raised in place, the size kept",
       [&] { Write("one/files.bbs", "FOO.ZIP      [08] A nice file\r\n" + kOne.substr(31)); }, "FOO.ZIP", "one:1",
       "one:1"},
      {"the line moved down", [&] { Write("one/files.bbs", "NEW.ZIP      x\r\n" + kOne); }, "BAR.ARJ", "one:3",
       "one:4"},
      {"the line taken out", [&] { Write("one/files.bbs", kOne.substr(0, 31)); }, "BAR.ARJ", "one:3", "-"},
      {"the list removed", [&] { unlink(board.Path("one/files.bbs").c_str()); }, "FOO.ZIP", "one:1", "-"},
      {"the list now a directory",
       [&] {
         unlink(board.Path("one/files.bbs").c_str());
         board.MakeDir("one/files.bbs");
       },
       "FOO.ZIP", "one:1", "-"},
      {"the list replaced by another file",
       [&] {
         Write("one/new.tmp", "BAZ.LZH      replaced\r\n");
         std::filesystem::rename(board.Path("one/new.tmp"), board.Path("one/files.bbs"));
       },
       "BAZ.LZH", "two:1", "one:1"},
      {"an area made", [&] { Write("zero/files.bbs", "QUX.ZIP      z\r\n"); }, "QUX.ZIP", "three:1", "zero:1"},
      {"an area added to the area list",
       [&] {
         Write("new/files.bbs", "FOO.ZIP      n\r\n");
         SetAreas({"zero", "new", "one", "two", "three"});
       },
       "FOO.ZIP", "one:1", "new:1"},
      {"an area taken out of the area list",
       [&] {
         SetAreas({"zero", "two", "three"});
       },
       "FOO.ZIP", "one:1", "-"},
      {"the area list appended to",
       [&] {
         Write("new/files.bbs", "LAST.ZIP     n\r\n");
         board.Write("areas.lst", board.Read("areas.lst") + board.Path("new") + "\r\n");
       },
       "LAST.ZIP", "-", "new:1"},
      {"a linked list led elsewhere",
       [&] {
         unlink(board.Path("two/files.bbs").c_str());
         Write("shared/b.lst", "BAZ.LZH      in b\r\nOTHER.ZIP    x\r\n");
         symlink(board.Path("shared/b.lst").c_str(), board.Path("two/files.bbs").c_str());
       },
       "OTHER.ZIP", "two:3", "two:2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* dir : {"zero", "one", "two", "three", "new", "shared"}) {
      std::filesystem::remove_all(board.Path(dir));
    }
    memory = std::make_unique<LookupMemory>();
    SetAreas({"zero", "one", "two", "three"});
    Write("one/files.bbs", kOne);
    Write("shared/a.lst", "BAZ.LZH      in a\r\nX.ZIP        x\r\nOTHER.ZIP    y\r\n");
    board.MakeDir("two");
    if (kWindowsHost) {
      // Only privileged users make links there: a copy stands for the link.
      if (std::string(c.what) == "a linked list led elsewhere") continue;
      Write("two/files.bbs", board.Read("shared/a.lst"));
    } else {
      ASSERT_EQ(symlink(board.Path("shared/a.lst").c_str(), board.Path("two/files.bbs").c_str()), 0);
    }
    Write("three/files.bbs", kThree);
    // Lookups that leave each list read to its end, or only part way.
    Find("NONE.ZIP");
    Find("FOO.ZIP");
    EXPECT_EQ(Where(c.name), c.before);
    c.change();
    EXPECT_EQ(Where(c.name), c.after);
    Find("NONE.ZIP");
    EXPECT_EQ(Where(c.name), c.after);
  }
}

// The area list's lines end as its editor left them: in CR LF, LF or CR, or
// each its own way, the last one perhaps not at all. The areas kept are the
// ones it names, and an area added, or a list changed, between two lookups,
// through the file system the lookups use, is seen by the second.
TEST_F(KeptLookupTest, AreaListLineEnds) {
  struct Case {
    const char* what;
    std::string ends[4];  // after one, two, three, and a line added after them
  } cases[] = {
      {"CR LF", {"\r\n", "\r\n", "\r\n", "\r\n"}},
      {"LF", {"\n", "\n", "\n", "\n"}},
      {"CR", {"\r", "\r", "\r", "\r"}},
      {"each its own", {"\n", "\r\n", "\r", "\n"}},
      {"the last line unended", {"\n", "\n", "", "\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    memory = std::make_unique<LookupMemory>();
    std::filesystem::remove_all(board.Path("zero"));
    Write("one/files.bbs", kOne);
    Write("two/files.bbs", kTwo);
    Write("three/files.bbs", kThree);
    std::string areas;
    const char* names[] = {"one", "two", "three"};
    for (int a = 0; a < 3; ++a) areas += board.Path(names[a]) + c.ends[a];
    Write("areas.lst", areas);
    EXPECT_EQ(Where("FOO.ZIP"), "one:1");
    EXPECT_EQ(Where("QUX.ZIP"), "three:1");
    EXPECT_EQ(Where("NONE.ZIP"), "-");
    std::vector<std::string> kept;
    for (const char* name : names) kept.push_back(board.Path(name) + "\\");
    EXPECT_EQ(memory->area_list().areas, kept);
    EXPECT_TRUE(memory->area_list().complete);

    Write("zero/files.bbs", "ZED.ZIP      z" + c.ends[3]);
    EXPECT_EQ(Where("ZED.ZIP"), "-");
    files.At("open", "areas.lst", 1, [&](const FileOperation&) {
      // An unended last line is ended first, as an editor adding a line would.
      std::string added = (c.ends[2].empty() ? c.ends[3] : "") + board.Path("zero") + c.ends[3];
      Write("areas.lst", areas + added);
      return 0;
    });
    EXPECT_EQ(Where("ZED.ZIP"), "zero:1");
    files.At("open", "areas.lst", 1, [&](const FileOperation&) {
      Write("two/files.bbs", "QUX.ZIP      up" + c.ends[1] + kTwo);
      return 0;
    });
    EXPECT_EQ(Where("QUX.ZIP"), "two:1");
    EXPECT_EQ(Where("BAZ.LZH"), "two:2");
    EXPECT_EQ(Where("ZED.ZIP"), "zero:1");
  }
}

// A change the board makes while a lookup is under way, after its look at
// the area list or at a list, shows in that lookup as in one reading
// afresh: what it had passed stays passed, what it had not is seen.
TEST_F(KeptLookupTest, ChangesWhileALookupGoesOn) {
  Write("one/files.bbs", kOne);
  Write("two/files.bbs", kTwo);
  Write("three/files.bbs", kThree);
  Find("NONE.ZIP");
  struct Case {
    const char* operation;  // the change is made just before its first one
    const char* part;
    std::string list, bytes;
    std::string name, during, after;  // where the name is found
  } cases[] = {
      {"identify", "areas.lst", "two/files.bbs", kTwo + "QUX.ZIP      up\r\n", "QUX.ZIP", "two:3", "two:3"},
      {"identify", "two\\", "one/files.bbs", kOne + "BAZ.LZH      up\r\n", "BAZ.LZH", "two:1", "one:4"},
      {"identify", "two\\", "two/files.bbs", "QUX.ZIP      up\r\n", "QUX.ZIP", "two:1", "two:1"},
      // Between the look at the list and its opening, to read the line found.
      {"open", "three\\", "three/files.bbs", "\r\n" + kThree, "ALPHA.ZIP", "three:4", "three:4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.part);
    bool done = false;
    files.At(c.operation, c.part, 1, [&](const FileOperation&) {
      if (!done) Write(c.list, c.bytes);
      done = true;
      return 0;
    });
    ListedLine found;
    ASSERT_TRUE(FindDownload(settings, files, ShortText(c.name), found, nullptr, memory.get()).ok());
    EXPECT_TRUE(done);
    EXPECT_EQ(Place(found), c.during);
    // The line is the list's as it stands: the batch relies on that identity.
    FileIdentity now;
    ASSERT_TRUE(host->IdentifyFile(found.list_path, &now).ok());
    EXPECT_TRUE(now == found.read_as) << "found in another state of the list than read_as says";
    EXPECT_EQ(Where(c.name), c.after);
  }
}

// Different words can share a key: the line a key leads to is compared with
// the name before it is taken.
TEST_F(KeptLookupTest, WordsSharingAKey) {
  auto [first, second] = CollidingWords();
  ASSERT_FALSE(first.empty()) << "no two words with one key among those tried";
  Write("one/files.bbs", "OTHER.ZIP    x\r\n" + first + "  shares a key\r\n" + second + "  the name\r\n");
  Write("two/files.bbs", second + "  later area\r\n" + first + "  later area\r\n");
  Find("NONE.ZIP");
  EXPECT_EQ(Where(second), "one:3");
  EXPECT_EQ(Where(first), "one:2");
  Write("one/files.bbs", "OTHER.ZIP    x\r\n" + first + "  shares a key\r\n");
  Find("NONE.ZIP");
  EXPECT_EQ(Where(second), "two:1");
}

// Past its budget the memory keeps the lists nearest the top of the area
// list; the others are read at every lookup, and found as well.
TEST_F(KeptLookupTest, ListsPastTheBudgetAreReadEachTime) {
  memory = std::make_unique<LookupMemory>(6000);
  std::string lists[3];
  for (int a = 0; a < 3; ++a) {
    for (int i = 0; i < 200; ++i) lists[a] += "F" + std::to_string(a) + "-" + std::to_string(i) + ".ZIP x\r\n";
  }
  Write("one/files.bbs", lists[0]);
  Write("two/files.bbs", lists[1]);
  Write("three/files.bbs", lists[2]);
  for (int round = 0; round < 3; ++round) {
    ForgetTrace();
    EXPECT_EQ(Where("F2-150.ZIP"), "three:151");
    EXPECT_EQ(Where("F0-10.ZIP"), "one:11");
    EXPECT_EQ(Where("F1-199.ZIP"), "two:200");
    EXPECT_LE(memory->Bytes(), memory->budget());
    if (round > 0) {
      EXPECT_EQ(Count("read", "one\\"), 1) << "kept: only the line found";
      EXPECT_GE(Count("read", "three\\"), 1) << "left out: read again";
      EXPECT_EQ(Count("stat", "three\\"), 1) << "left out: looked at as afresh";
    }
  }
}

// The steps a lookup with memory adds fail as any other file operation.
TEST_F(KeptLookupTest, FailuresOfTheLooksAtWhatIsKept) {
  Write("one/files.bbs", kOne);
  Write("two/files.bbs", kTwo);
  Find("NONE.ZIP");
  Find("FOO.ZIP");
  struct Case {
    const char* operation;
    const char* part;
    long nth;
    int code;
    uint16_t step;
  } cases[] = {
      {"identify", "areas.lst", 1, 5, 0x000B},  // its state, through the open file
      {"identify", "one\\", 1, 2, 0x0009},      // the list's state, by its name
      {"open", "one\\", 1, 5, 0x0005},          // to read the line found
      {"identify", "one\\", 2, 5, 0x0009},      // still the file looked at?
      {"read", "one\\", 1, 100, 0x0006},        // the line found
      {"close", "one\\", 1, 5, 0x0008},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.part + " " + std::to_string(c.nth));
    FaultFileSystem failing(*host);
    failing.FailAt(c.operation, c.part, c.nth, c.code);
    ListedLine found;
    Status s = FindDownload(settings, failing, ShortText("BAR.ARJ"), found, nullptr, memory.get());
    EXPECT_EQ(s.code(), c.code);
    EXPECT_EQ(s.place(), FailPlace(kPlaceAreaSearch, c.step));
    EXPECT_EQ(Where("BAR.ARJ"), "one:3") << "what is kept still holds";
  }
}

}  // namespace
