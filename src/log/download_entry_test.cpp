#include "log/download_entry.h"

#include <gtest/gtest.h>

#include <string>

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
      {"12/16/26 14:02 Sent: FOO_BAR.ZIP", "FOOBAR.ZIP", true},
      {"12/16/26 14:02 Sent: C:\\FILES\\FOO.ZIP", "CFILESFOO.ZIP", true},
      {"12/16/26 14:02 Sent: foo.zip", ".", true},
      {"12/16/26 14:02 Sent: FOO.ZIP\t123", "FOO.ZIP123", true},
      {"12/16/26 14:02 Sent: README", "README", false},
      {"12/16/26 14:02 Sent: FOO.TAR.GZ", "FOO.TAR.GZ", true},
      {"12/16/26 14:02 Sent: Sent: FOO.ZIP", "S", false},  // only the first marker counts
      {"12/16/26 14:02 Sent:Sent:FOO.ZIP", "SFOO.ZIP", true},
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
  EXPECT_FALSE(Examine("Sent: foo.zip"));
}

TEST_F(ExamineLogLineTest, MarkerEndingTheFullLine) {
  EXPECT_FALSE(Examine(std::string(250, 'x') + "Sent:"));
  EXPECT_EQ(S(name_), "");
}

}  // namespace
