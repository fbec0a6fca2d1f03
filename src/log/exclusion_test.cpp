#include "log/exclusion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/globals.h"

namespace {

TEST(MatchExcludePatternTest, Cases) {
  struct Case {
    std::string pattern, extension;
    bool match;
  } cases[] = {
      {"ZIP", "ZIP", true},  {"zip", "ZIP", true},  {"ZIP", "zip", true},  {"ZIP", "ARC", false},
      {"EXE", "EX", false},  // the extension has ended under the third character
      {"EX?", "EX", true},   {"EX", "EXE", true},   {"E*", "EXE", true},   {"E*", "ZIP", false},
      {"*", "ZIP", true},    {"*", "", true},       {"*ZI", "GIF", true},  {"", "GIF", true},
      {"", "", true},        {"??", "ZIP", true},   {"???", "A", true},    {"???", "", true},
      {"Z?P", "ZAP", true},  {"Z?P", "ZIX", false}, {"Z?P", "Z", false},   {"G", "GIF", true},
      {"G", "GZ", true},     {"ZIP", "", false},    {"Z*P", "ZAX", true},  {"\x82", "\x90", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchExcludePattern(ShortText(c.pattern), ShortText(c.extension)), c.match)
        << "pattern '" << c.pattern << "' extension '" << c.extension << "'";
  }
}

class IsExcludedTest : public ::testing::Test {
 protected:
  void SetPatterns(const std::vector<std::string>& patterns) {
    Settings.ExcludeCount = 0;
    for (const auto& p : patterns) Settings.ExcludeList[Settings.ExcludeCount++] = ShortText(p);
  }
  void TearDown() override { SetPatterns({}); }
};

TEST_F(IsExcludedTest, NoPatternsExcludeNothing) {
  SetPatterns({});
  EXPECT_FALSE(IsExcluded(ShortText("ZIP")));
  EXPECT_FALSE(IsExcluded(ShortText("")));
}

TEST_F(IsExcludedTest, AnyPatternOfTheListMatches) {
  SetPatterns({"ARC", "ZIP"});
  EXPECT_TRUE(IsExcluded(ShortText("ZIP")));
  EXPECT_TRUE(IsExcluded(ShortText("arc")));
  EXPECT_FALSE(IsExcluded(ShortText("LZH")));
}

TEST_F(IsExcludedTest, OnlyEntriesInUseCount) {
  SetPatterns({"ARC"});
  Settings.ExcludeList[1] = ShortText("ZIP");  // left over past ExcludeCount
  EXPECT_FALSE(IsExcluded(ShortText("ZIP")));
}

TEST_F(IsExcludedTest, EmptyEntryExcludesEverything) {
  SetPatterns({"ARC", ""});
  EXPECT_TRUE(IsExcluded(ShortText("TXT")));
  EXPECT_TRUE(IsExcluded(ShortText("")));
}

}  // namespace
