/*
 * Checks extension matching at two levels: pairs of one pattern and one extension go straight to
 * MatchExcludePattern, while whole lists go through IsExcluded with the settings record the
 * fixture fills. Each list test starts from a fresh fixture, so patterns set in one do not reach
 * the next.
 */
#include "log/exclusion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MatchExcludePatternTest, Cases) {
  // "Z*P" matches "ZAX" because the '*' returns before the P is compared. The last row holds only
  // if UpperChar folds 0x82 and 0x90 to the same character.
  struct Case {
    std::string pattern, extension;
    bool match;
  } cases[] = {
      {"ZIP", "ZIP", true}, {"zip", "ZIP", true},  {"ZIP", "zip", true}, {"ZIP", "ARC", false},
      {"EXE", "EX", false},  // the extension has ended under the third character
      {"EX?", "EX", true},  {"EX", "EXE", true},   {"E*", "EXE", true},  {"E*", "ZIP", false},
      {"*", "ZIP", true},   {"*", "", true},       {"*ZI", "GIF", true}, {"", "GIF", true},
      {"", "", true},       {"??", "ZIP", true},   {"???", "A", true},   {"???", "", true},
      {"Z?P", "ZAP", true}, {"Z?P", "ZIX", false}, {"Z?P", "Z", false},  {"G", "GIF", true},
      {"G", "GZ", true},    {"ZIP", "", false},    {"Z*P", "ZAX", true}, {"\x82", "\x90", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchExcludePattern(ShortText(c.pattern), ShortText(c.extension)), c.match)
        << "pattern '" << c.pattern << "' extension '" << c.extension << "'";
  }
}

class IsExcludedTest : public ::testing::Test {
 protected:
  void SetPatterns(const std::vector<std::string>& patterns) {
    settings_.ExcludeCount = 0;
    for (const auto& p : patterns) settings_.ExcludeList[settings_.ExcludeCount++] = ShortText(p);
  }
  bool Excluded(const std::string& extension) const { return IsExcluded(settings_, ShortText(extension)); }
  SettingsRecord settings_;
};

TEST_F(IsExcludedTest, NoPatternsExcludeNothing) {
  EXPECT_FALSE(Excluded("ZIP"));
  EXPECT_FALSE(Excluded(""));
}

TEST_F(IsExcludedTest, AnyPatternOfTheListMatches) {
  SetPatterns({"ARC", "ZIP"});
  EXPECT_TRUE(Excluded("ZIP"));
  EXPECT_TRUE(Excluded("arc"));
  EXPECT_FALSE(Excluded("LZH"));
}

TEST_F(IsExcludedTest, OnlyEntriesInUseCount) {
  SetPatterns({"ARC"});
  settings_.ExcludeList[1] = ShortText("ZIP");  // left over past ExcludeCount
  EXPECT_FALSE(Excluded("ZIP"));
}

// An empty pattern gives the loop nothing to compare, so it falls through to a match, even for an
// empty extension.
TEST_F(IsExcludedTest, EmptyEntryExcludesEverything) {
  SetPatterns({"ARC", ""});
  EXPECT_TRUE(Excluded("TXT"));
  EXPECT_TRUE(Excluded(""));
}

}  // namespace
