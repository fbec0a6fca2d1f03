#include "log/download_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "run/globals.h"

namespace {

std::string S(const ShortText& t) { return std::string(t.View()); }

TEST(CleanFileNameTest, KeepsOnlyListableCharacters) {
  struct Case {
    std::string word, want;
  } cases[] = {
      {"FOO.ZIP", "FOO.ZIP"},
      {"FOO_BAR.ZIP", "FOOBAR.ZIP"},
      {"C:\\FILES\\FOO.ZIP", "CFILESFOO.ZIP"},
      {"\"FOO.ZIP\",", "FOO.ZIP"},
      {"(FOO.ZIP)", "FOO.ZIP"},
      {"foo.zip", "."},
      {"Foo.Zip", "F.Z"},
      {"FOO.ZIP\t123", "FOO.ZIP123"},
      {"#1-A.ZIP", "#1-A.ZIP"},
      {"__..__", ".."},
      {"\x8E\x99.ZIP", ".ZIP"},  // accented capitals are not listable
      {"", ""},
      {"___", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(S(CleanFileName(ShortText(c.word))), c.want) << c.word;
}

TEST(CleanFileNameTest, LongRunsOfDisallowedCharacters) {
  std::string word = std::string(120, '_') + "A" + std::string(120, 'x') + ".Z" + std::string(13, '!');
  EXPECT_EQ(S(CleanFileName(ShortText(word))), "A.Z");
}

// With no area list every name that is handed on raises TargetCount and
// nothing else, which shows which lines reach the area search.
class ExamineLogLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings = SettingsRecord();
    Settings.SendMarker = ShortText("Sent:");
    TargetCount = 0;
  }
  void TearDown() override { Settings = SettingsRecord(); }
};

TEST_F(ExamineLogLineTest, Lines) {
  struct Case {
    std::string line;
    std::string left_in_current_line;
    bool recorded;
  } cases[] = {
      {"12/16/26 14:02 Sent: FOO.ZIP", "FOO.ZIP", true},
      {"12/16/26 14:02 Sent:FOO.ZIP 12 cps", "FOO.ZIP", true},
      {"12/16/26 14:02 Sent:    FOO.ZIP", "FOO.ZIP", true},
      {"12/16/26 14:02 sent: FOO.ZIP", "12/16/26 14:02 sent: FOO.ZIP", false},
      {"12/16/26 14:02 Sent:", "", false},
      {"12/16/26 14:02 Sent:     ", "", false},
      {"12/16/26 14:02 Sent: FOO.ZIP, BAR.ZIP", "FOO.ZIP", true},
      {"12/16/26 14:02 Sent: FOO_BAR.ZIP", "FOOBAR.ZIP", true},
      {"12/16/26 14:02 Sent: C:\\FILES\\FOO.ZIP", "CFILESFOO.ZIP", true},
      {"12/16/26 14:02 Sent: foo.zip", ".", true},
      {"12/16/26 14:02 Sent: FOO.ZIP\t123", "FOO.ZIP123", true},
      {"12/16/26 14:02 Sent: README", "README", false},
      {"12/16/26 14:02 Sent: FOO.TAR.GZ", "FOO.TAR.GZ", true},
      {"12/16/26 14:02 Sent: Sent: FOO.ZIP", "S", false},  // only the first marker counts
      {"12/16/26 14:02 Sent:Sent:FOO.ZIP", "SFOO.ZIP", true},
      {"Sent: X.ZIP Sent: Y.ZIP", "X.ZIP", true},
      {"12/16/26 14:02 Received: FOO.ZIP", "12/16/26 14:02 Received: FOO.ZIP", false},
  };
  for (const auto& c : cases) {
    TargetCount = 0;
    CurrentLine = ShortText(c.line);
    ExamineLogLine(CurrentLine);
    EXPECT_EQ(S(CurrentLine), c.left_in_current_line) << c.line;
    EXPECT_EQ(TargetCount, c.recorded ? 1 : 0) << c.line;
  }
}

TEST_F(ExamineLogLineTest, EmptyMarkerIsFoundNowhere) {
  Settings.SendMarker = ShortText();
  CurrentLine = ShortText("12/16/26 14:02 Sent: FOO.ZIP");
  ExamineLogLine(CurrentLine);
  EXPECT_EQ(S(CurrentLine), "12/16/26 14:02 Sent: FOO.ZIP");
  EXPECT_EQ(TargetCount, 0);
}

TEST_F(ExamineLogLineTest, ExcludedExtensionsAreNotRecorded) {
  Settings.ExcludeList[0] = ShortText("ZIP");
  Settings.ExcludeList[1] = ShortText("g*");
  Settings.ExcludeCount = 2;
  struct Case {
    std::string name;
    bool recorded;
  } cases[] = {
      {"FOO.ZIP", false}, {"FOO.ARC", true},  {"FOO.GIF", false}, {"FOO.TAR.GZ", false},
      {"FOO.ZIPX", false}, {"FOO.", true},    {"FOO.HTML", true},
  };
  for (const auto& c : cases) {
    TargetCount = 0;
    CurrentLine = ShortText("12/16/26 14:02 Sent: " + c.name);
    ExamineLogLine(CurrentLine);
    EXPECT_EQ(TargetCount, c.recorded ? 1 : 0) << c.name;
  }
}

TEST_F(ExamineLogLineTest, TheExtensionTestedIsThreeCharactersAfterTheLastDot) {
  Settings.ExcludeList[0] = ShortText("HTM");
  Settings.ExcludeCount = 1;
  CurrentLine = ShortText("Sent: INDEX.HTML");
  ExamineLogLine(CurrentLine);
  EXPECT_EQ(TargetCount, 0);
}

TEST_F(ExamineLogLineTest, EmptyPatternExcludesEvenTheEmptyExtension) {
  Settings.ExcludeList[0] = ShortText();
  Settings.ExcludeCount = 1;
  CurrentLine = ShortText("Sent: foo.zip");
  ExamineLogLine(CurrentLine);
  EXPECT_EQ(TargetCount, 0);
}

TEST_F(ExamineLogLineTest, MarkerEndingTheFullLine) {
  std::string line = std::string(250, 'x') + "Sent:";
  CurrentLine = ShortText(line);
  ExamineLogLine(CurrentLine);
  EXPECT_EQ(S(CurrentLine), "");
  EXPECT_EQ(TargetCount, 0);
}

}  // namespace
