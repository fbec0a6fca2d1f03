#include "log/download_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string S(const ShortText& t) { return std::string(t.View()); }

// Each word as the name it is looked up by. `was` is the name the word gave
// when lower case was dropped rather than raised, and every path separator
// and every character but '#', '-' and '.' was dropped with it: rows where it
// differs from `want` are the ones that changed.
TEST(CleanFileNameTest, WordsAsTheNamesListsHold) {
  struct Case {
    std::string word, want, was;
  } cases[] = {
      {"FOO.ZIP", "FOO.ZIP", "FOO.ZIP"},
      {"#1-A.ZIP", "#1-A.ZIP", "#1-A.ZIP"},
      {"\"FOO.ZIP\",", "FOO.ZIP", "FOO.ZIP"},  // quotes and commas are still dropped
      {"(FOO.ZIP)", "FOO.ZIP", "FOO.ZIP"},
      {"FOO.ZIP\t123", "FOO.ZIP123", "FOO.ZIP123"},  // the tab ends the word before it gets here
      {"", "", ""},
      // Underscores and the other characters DOS names may hold are kept.
      {"MY_GAME.ZIP", "MY_GAME.ZIP", "MYGAME.ZIP"},
      {"FOO_BAR.ZIP", "FOO_BAR.ZIP", "FOOBAR.ZIP"},
      {"$%&@^~!{}.ZIP", "$%&@^~!{}.ZIP", ".ZIP"},
      {"__..__", "__..__", ".."},
      {"___", "___", ""},
      // Lower case is raised, as the lists' words are when compared.
      {"rules.txt", "RULES.TXT", "."},
      {"Doom19s.zip", "DOOM19S.ZIP", "19."},
      {"Foo.Zip", "FOO.ZIP", "F.Z"},
      // Letters beyond ASCII are kept, raised by the code page 437 table.
      {"\x8E\x99.ZIP", "\x8E\x99.ZIP", ".ZIP"},
      {"\x84\x94.zip", "\x8E\x99.ZIP", "."},
      // A path gives its file's name.
      {"C:\\BBS\\FILES\\GAMES\\DOOM.ZIP", "DOOM.ZIP", "CBBSFILESGAMESDOOM.ZIP"},
      {"C:\\FILES\\FOO.ZIP", "FOO.ZIP", "CFILESFOO.ZIP"},
      {"/srv/bbs/files/doom.zip", "DOOM.ZIP", "."},
      {"C:DOOM.ZIP", "DOOM.ZIP", "CDOOM.ZIP"},
      {"A:\\X/Y:Z.ZIP", "Z.ZIP", "AXYZ.ZIP"},
      {"C:\\FILES\\", "", "CFILES"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(S(CleanFileName(ShortText(c.word))), c.want) << c.word << " (was " << c.was << ")";
}

TEST(CleanFileNameTest, LongRunsOfDisallowedCharacters) {
  std::string word = std::string(120, '"') + "A" + std::string(120, '(') + ".Z" + std::string(13, ',');
  EXPECT_EQ(S(CleanFileName(ShortText(word))), "A.Z");
}

// A name examined, with the settings it is examined under.
class ExamineLogLineTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_.SendMarker = ShortText("Sent:"); }
  // Whether the line names a file to count; `name_` then holds it.
  bool Examine(const std::string& line) {
    name_ = ShortText();
    return ExamineLogLine(settings_, ShortText(line), name_) == LogLineVerdict::kSentFile;
  }
  SettingsRecord settings_;
  ShortText name_;
};

TEST_F(ExamineLogLineTest, Lines) {
  struct Case {
    std::string line;
    std::string name;  // the cleaned word after the marker, when there is a marker
    bool recorded;
  } cases[] = {
      {"12/16/26 14:02 Sent: FOO.ZIP", "FOO.ZIP", true},
      {"12/16/26 14:02 Sent:FOO.ZIP 12 cps", "FOO.ZIP", true},
      {"12/16/26 14:02 Sent:    FOO.ZIP", "FOO.ZIP", true},
      {"12/16/26 14:02 sent: FOO.ZIP", "", false},
      {"12/16/26 14:02 Sent:", "", false},
      {"12/16/26 14:02 Sent:     ", "", false},
      {"12/16/26 14:02 Sent: FOO.ZIP, BAR.ZIP", "FOO.ZIP", true},
      {"12/16/26 14:02 Sent: FOO_BAR.ZIP", "FOO_BAR.ZIP", true},
      {"12/16/26 14:02 Sent: MY_GAME.ZIP", "MY_GAME.ZIP", true},
      {"12/16/26 14:02 Sent: rules.txt", "RULES.TXT", true},
      {"12/16/26 14:02 Sent: Doom19s.zip", "DOOM19S.ZIP", true},
      {"12/16/26 14:02 Sent: C:\\BBS\\FILES\\GAMES\\DOOM.ZIP", "DOOM.ZIP", true},
      {"12/16/26 14:02 Sent: C:\\FILES\\FOO.ZIP", "FOO.ZIP", true},
      {"12/16/26 14:02 Sent: foo.zip", "FOO.ZIP", true},
      // A tab ends the word, as a blank does.
      {"12/16/26 14:02 Sent: FOO.ZIP\t123", "FOO.ZIP", true},
      {"12/16/26 14:02 Sent:\tFOO.ZIP\t12 cps", "FOO.ZIP", true},
      {"12/16/26 14:02 Sent: README", "README", false},
      {"12/16/26 14:02 Sent: FOO.TAR.GZ", "FOO.TAR.GZ", true},
      {"12/16/26 14:02 Sent: Sent: FOO.ZIP", "", false},  // only the first marker counts
      {"12/16/26 14:02 Sent:Sent:FOO.ZIP", "FOO.ZIP", true},
      {"Sent: X.ZIP Sent: Y.ZIP", "X.ZIP", true},
      {"12/16/26 14:02 Received: FOO.ZIP", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Examine(c.line), c.recorded) << c.line;
    EXPECT_EQ(S(name_), c.name) << c.line;
  }
}

TEST_F(ExamineLogLineTest, VerdictsSayWhyALineIsNotCounted) {
  settings_.ExcludeList[0] = ShortText("GIF");
  settings_.ExcludeCount = 1;
  struct Case {
    std::string line;
    LogLineVerdict verdict;
  } cases[] = {
      {"12/16/26 14:02 Node 1 logon", LogLineVerdict::kNoMarker},
      {"12/16/26 14:02 Sent: README", LogLineVerdict::kNoName},
      {"12/16/26 14:02 Sent: PIC.GIF", LogLineVerdict::kExcluded},
      {"12/16/26 14:02 Sent: FOO.ZIP", LogLineVerdict::kSentFile},
  };
  for (const auto& c : cases) EXPECT_EQ(ExamineLogLine(settings_, ShortText(c.line), name_), c.verdict) << c.line;
}

TEST_F(ExamineLogLineTest, EmptyMarkerIsFoundNowhere) {
  settings_.SendMarker = ShortText();
  EXPECT_FALSE(Examine("12/16/26 14:02 Sent: FOO.ZIP"));
}

TEST_F(ExamineLogLineTest, ExcludedExtensionsAreNotRecorded) {
  settings_.ExcludeList[0] = ShortText("ZIP");
  settings_.ExcludeList[1] = ShortText("g*");
  settings_.ExcludeCount = 2;
  struct Case {
    std::string name;
    bool recorded;
  } cases[] = {
      {"FOO.ZIP", false},  {"FOO.ARC", true}, {"FOO.GIF", false}, {"FOO.TAR.GZ", false},
      {"FOO.ZIPX", false}, {"FOO.", true},    {"FOO.HTML", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Examine("12/16/26 14:02 Sent: " + c.name), c.recorded) << c.name;
}

TEST_F(ExamineLogLineTest, TheExtensionTestedIsThreeCharactersAfterTheLastDot) {
  settings_.ExcludeList[0] = ShortText("HTM");
  settings_.ExcludeCount = 1;
  EXPECT_FALSE(Examine("Sent: INDEX.HTML"));
}

TEST_F(ExamineLogLineTest, EmptyPatternExcludesEvenTheEmptyExtension) {
  settings_.ExcludeList[0] = ShortText();
  settings_.ExcludeCount = 1;
  EXPECT_FALSE(Examine("Sent: FOO."));
  EXPECT_FALSE(Examine("Sent: FOO.ZIP"));
}

TEST_F(ExamineLogLineTest, MarkerEndingTheFullLine) {
  EXPECT_FALSE(Examine(std::string(250, 'x') + "Sent:"));
  EXPECT_EQ(S(name_), "");
}

}  // namespace
