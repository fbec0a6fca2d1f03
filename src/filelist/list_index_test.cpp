#include "filelist/list_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/colliding_words.h"

namespace {

TEST(KeyOfLineTest, TheWordANameIsComparedWith) {
  struct Case {
    std::string line;
    const char* word;  // the upper-cased word the key must be of; null: none
  } cases[] = {
      {"FOO.ZIP      [07] A nice file", "FOO.ZIP"},
      {"foo.zip      [07] lower case", "FOO.ZIP"},
      {"   FOO.ZIP   blanks before", "FOO.ZIP"},
      {"FOO.ZIP", "FOO.ZIP"},
      {"X-1#.ARJ two", "X-1#.ARJ"},
      {"                 more of a description", "MORE"},
      {"  - a dash", "-"},
      {"\x83"
       "BC.ZIP",
       "ABC.ZIP"},  // DOS upper case: 0x83 is an A
      {"", ""},
      {"     ", ""},
      {"MY_FILE.ZIP  underscore", "MY_FILE.ZIP"},
      {"FOO.ZIP\tTab", "FOO.ZIP"},  // a tab ends the word, as a blank does
      {"\tFOO.ZIP\t[03] tabs first", "FOO.ZIP"},
      {"{$}~!@^&%.ZIP every mark a name keeps", "{$}~!@^&%.ZIP"},
      {"\x84"
       "BC.ZIP",
       "\x8E"
       "BC.ZIP"},  // DOS upper case: 0x84 is 0x8E, which a name keeps
      {"| continued", nullptr},
      {"MY(1).ZIP brackets", nullptr},
      {"C:\\FOO.ZIP a path", nullptr},  // a name has no path
      {"'FOO.ZIP' quoted", nullptr},
  };
  for (const auto& c : cases) {
    uint32_t key = 0;
    bool keyed = KeyOfLine(c.line, key);
    EXPECT_EQ(keyed, c.word != nullptr) << c.line;
    if (keyed && c.word) {
      EXPECT_EQ(key, KeyOfWord(c.word)) << c.line;
    }
  }
}

TEST(KeyOfLineTest, NamesAndTheirKeys) {
  uint32_t key = 0;
  ASSERT_TRUE(KeyOfName(ShortText("FOO.ZIP"), key));
  EXPECT_EQ(key, KeyOfWord("FOO.ZIP"));
  EXPECT_NE(KeyOfWord("FOO.ZIP"), KeyOfWord("FOO.ZIQ"));
  EXPECT_NE(KeyOfWord("FOO.ZIP"), KeyOfWord("FOO.ZI"));
  EXPECT_FALSE(KeyOfName(ShortText("foo.zip"), key)) << "a cleaned name is upper case";
  ASSERT_TRUE(KeyOfName(ShortText("MY_FILE.ZIP"), key));
  EXPECT_EQ(key, KeyOfWord("MY_FILE.ZIP"));
  EXPECT_FALSE(KeyOfName(ShortText("MY(1).ZIP"), key));
}

class ListIndexTest : public ::testing::Test {
 protected:
  // Adds lines as read from the list's start, each ended by CR LF.
  void Read(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
      ASSERT_TRUE(index.Add(line, offset));
      offset += line.size() + 2;
    }
  }
  ListIndex::Line Find(const std::string& word) {
    ListIndex::Line line;
    if (!index.Find(KeyOfWord(word), line)) return ListIndex::Line();
    return line;
  }

  ListIndex index{FileIdentity{1, 2, 3, 4, 5}};
  uint64_t offset = 0;
};

TEST_F(ListIndexTest, FirstLineOfEachWord) {
  Read({"FOO.ZIP      [07] first", "BAR.ARJ      second", "foo.zip      again", "   BAZ.LZH   blanks",
        "MY(1).ZIP    none", "BAR.ARJ      again"});
  index.Stop(offset, true);
  EXPECT_EQ(index.lines_read(), 6u);
  EXPECT_EQ(index.next_offset(), offset);
  EXPECT_TRUE(index.complete());
  struct Case {
    const char* word;
    uint32_t number;
    uint64_t offset;
  } cases[] = {{"FOO.ZIP", 1, 0}, {"BAR.ARJ", 2, 25}, {"BAZ.LZH", 4, 66}, {"MY(1).ZIP", 0, 0}, {"QUX.ZIP", 0, 0}};
  for (const auto& c : cases) {
    ListIndex::Line line = Find(c.word);
    EXPECT_EQ(line.number, c.number) << c.word;
    EXPECT_EQ(line.offset, c.offset) << c.word;
  }
}

// A list read in several goes keeps numbering on, and a word met again in a
// later go keeps its first line.
TEST_F(ListIndexTest, ReadInSeveralGoes) {
  Read({"FOO.ZIP      one", "BAR.ARJ      two"});
  index.Stop(offset, false);
  EXPECT_FALSE(index.complete());
  EXPECT_EQ(Find("BAZ.LZH").number, 0u);
  Read({"BAZ.LZH      three", "FOO.ZIP      four"});
  index.Stop(offset, false);
  Read({"QUX.ZIP      five"});
  index.Stop(offset, true);
  EXPECT_EQ(index.lines_read(), 5u);
  EXPECT_EQ(Find("FOO.ZIP").number, 1u);
  EXPECT_EQ(Find("BAZ.LZH").number, 3u);
  EXPECT_EQ(Find("QUX.ZIP").number, 5u);
  EXPECT_TRUE(index.complete());
}

TEST_F(ListIndexTest, AListTooLargeToKeep) {
  EXPECT_TRUE(index.Add("FOO.ZIP", 0xFFFFFFFFull));
  EXPECT_FALSE(index.Add("BAR.ZIP", 0x100000000ull));
}

// Words that share a key: the index gives the first line of either, which
// the lookup must read and compare.
TEST_F(ListIndexTest, WordsSharingAKey) {
  auto [first, second] = CollidingWords();
  ASSERT_FALSE(first.empty()) << "no two words with one key among those tried";
  ASSERT_NE(first, second);
  Read({"OTHER.ZIP    x", first + "  y", second + "  z"});
  index.Stop(offset, true);
  EXPECT_EQ(Find(second).number, 2u);
}

// ---- What a run keeps, within its budget ------------------------------------

// An index of `lines` keyed lines for the list at `path`.
void Keep(LookupMemory& memory, const std::string& path, uint32_t rank, int lines) {
  ListIndex& index = memory.StartIndex(path, FileIdentity{rank, 1, 0, 0, 0}, rank);
  for (int i = 0; i < lines; ++i) index.Add("F" + std::to_string(i) + ".ZIP", static_cast<uint64_t>(i) * 20);
  index.Stop(static_cast<uint64_t>(lines) * 20, true);
  memory.Fit(path);
}

TEST(LookupMemoryTest, ListsFurthestDownTheAreaListGoFirst) {
  LookupMemory memory(64 * 1024);
  memory.StartAreaList(FileIdentity{9, 9, 9, 9, 9});
  Keep(memory, "A\\files.bbs", 0, 2000);
  Keep(memory, "C\\files.bbs", 2, 2000);
  EXPECT_LE(memory.Bytes(), memory.budget());
  // The third list does not fit with the other two: the one met last in the
  // area list goes, and is not indexed again.
  Keep(memory, "B\\files.bbs", 1, 2000);
  EXPECT_LE(memory.Bytes(), memory.budget());
  EXPECT_NE(memory.Index("A\\files.bbs", 0), nullptr);
  EXPECT_NE(memory.Index("B\\files.bbs", 1), nullptr);
  EXPECT_EQ(memory.Index("C\\files.bbs", 2), nullptr);
  EXPECT_FALSE(memory.MayIndex("C\\files.bbs"));
  EXPECT_TRUE(memory.MayIndex("D\\files.bbs"));

  // A list met further down than every kept one does not fit either.
  Keep(memory, "D\\files.bbs", 3, 2000);
  EXPECT_EQ(memory.Index("D\\files.bbs", 3), nullptr);
  EXPECT_FALSE(memory.MayIndex("D\\files.bbs"));
  EXPECT_NE(memory.Index("B\\files.bbs", 1), nullptr);

  // A list larger than the whole budget is not kept at all, and costs no
  // other its place.
  Keep(memory, "A\\files.bbs", 0, 10000);
  EXPECT_EQ(memory.Index("A\\files.bbs", 0), nullptr);
  EXPECT_NE(memory.Index("B\\files.bbs", 1), nullptr);
  EXPECT_LE(memory.Bytes(), memory.budget());

  // Another area list may put the lists in another order.
  memory.StartAreaList(FileIdentity{9, 9, 10, 9, 9});
  EXPECT_TRUE(memory.MayIndex("C\\files.bbs"));
  EXPECT_TRUE(memory.MayIndex("D\\files.bbs"));
}

// Lists the area list no longer names go before those lookups still pass.
TEST(LookupMemoryTest, ListsNoLongerMetGoFirst) {
  LookupMemory memory(64 * 1024);
  memory.StartAreaList(FileIdentity{9, 9, 9, 9, 9});
  Keep(memory, "A\\files.bbs", 0, 2000);
  Keep(memory, "B\\files.bbs", 1, 2000);
  memory.StartAreaList(FileIdentity{9, 9, 10, 9, 9});
  ASSERT_NE(memory.Index("A\\files.bbs", 5), nullptr);  // met again, further down
  Keep(memory, "C\\files.bbs", 6, 2000);
  EXPECT_EQ(memory.Index("B\\files.bbs", 1), nullptr);
  EXPECT_NE(memory.Index("A\\files.bbs", 5), nullptr);
  EXPECT_NE(memory.Index("C\\files.bbs", 6), nullptr);
}

// The names of the lists left out are kept within the budget too.
TEST(LookupMemoryTest, ListsLeftOutWithinTheBudget) {
  LookupMemory memory(4096);
  memory.StartAreaList(FileIdentity{9, 9, 9, 9, 9});
  for (uint32_t i = 0; i < 200; ++i) {
    Keep(memory, "L" + std::to_string(i) + "\\files.bbs", i, 400);  // larger than the budget
    EXPECT_LE(memory.Bytes(), memory.budget());
  }
  EXPECT_FALSE(memory.MayIndex("L199\\files.bbs"));
  EXPECT_TRUE(memory.MayIndex("L0\\files.bbs")) << "let go, to be tried again";
}

TEST(LookupMemoryTest, ForgettingGivesTheMemoryBack) {
  LookupMemory memory;
  size_t empty = memory.Bytes();
  Keep(memory, "A\\files.bbs", 0, 5000);
  // 12 bytes a line, and a little for the list.
  EXPECT_GE(memory.Bytes(), empty + 5000 * 12);
  EXPECT_LE(memory.Bytes(), empty + 5000 * 12 + 512);
  memory.Forget("A\\files.bbs");
  EXPECT_EQ(memory.Bytes(), empty);
  Keep(memory, "A\\files.bbs", 0, 10);
  Keep(memory, "A\\files.bbs", 0, 10);  // started anew, not added to
  memory.Forget("A\\files.bbs");
  EXPECT_EQ(memory.Bytes(), empty);
}

TEST(LookupMemoryTest, AnAreaListTooLongToKeep) {
  LookupMemory memory(4096);
  memory.StartAreaList(FileIdentity{1, 1, 1, 1, 1});
  int kept = 0;
  while (memory.AddArea("C:\\BBS\\AREA" + std::to_string(kept) + "\\", static_cast<uint64_t>(kept + 1) * 16)) {
    ++kept;
  }
  EXPECT_GT(kept, 10);
  EXPECT_FALSE(memory.area_list().kept);
  EXPECT_TRUE(memory.area_list().areas.empty());
  EXPECT_FALSE(memory.AddArea("C:\\ONE\\", 8)) << "not kept again while it is the same file";
  EXPECT_EQ(memory.Bytes(), 0u);
  memory.StartAreaList(FileIdentity{1, 1, 2, 1, 1});
  EXPECT_TRUE(memory.AddArea("C:\\ONE\\", 8));
  EXPECT_EQ(memory.area_list().areas, std::vector<std::string>{"C:\\ONE\\"});
  EXPECT_EQ(memory.area_list().next_offset, 8u);
}

}  // namespace
