#include "settings/progress_record.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fnv1a.h"

namespace {

ProgressRecord Sample() {
  ProgressRecord record;
  record.log.known = true;
  record.log.device = 2049;
  record.log.inode = 131074;
  record.log.offset = 4096;
  record.log.fingerprint = std::string("12/16/26 10:01 Sent FOO.ZIP\r\n\0\x1a\xff", 32);
  record.log.has_head = true;
  record.log.head_size = 1024;
  record.log.head_digest = 0xfedcba9876543210ull;
  record.log.has_tail = true;
  record.log.tail_start = 4070;
  record.log.tail_name = ShortText("FOO.ZIP");
  record.due = {DueSend{ShortText("GAME.ZIP"), 17, 46000, "", ""}, DueSend{ShortText("GAME.ZIP"), 4000, 46003, "", ""}};
  ListWrite write;
  write.path = "C:\\BBS\\FILES\\files.bbs";
  write.device = 2049;
  write.inode = 99;
  write.offset = 31;
  write.copied = true;
  write.name = ShortText("FOO.ZIP");
  write.raises = 3;
  write.counter = -2;
  write.old_bytes = std::string("FOO.ZIP      x \xe1", 16);
  write.new_bytes = "FOO.ZIP      [-2] x";
  record.writes = {write, write};
  record.writes[1].copied = false;
  return record;
}

// The record as the text Encode gives, with the checksum made anew for `body`.
std::string WithChecksum(const std::string& body) {
  char check[32];
  std::snprintf(check, sizeof check, "check %016llx\n", static_cast<unsigned long long>(Fnv1a(body)));
  return body + check;
}

TEST(ProgressRecordTest, WhatIsEncodedDecodesTheSame) {
  ProgressRecord without_head = Sample();
  without_head.log.has_head = false;
  without_head.log.head_size = 0;
  without_head.log.head_digest = 0;
  ProgressRecord no_place = Sample();
  no_place.log = LogPlace();
  for (const ProgressRecord& record : {ProgressRecord(), Sample(), without_head, no_place}) {
    ProgressRecord decoded;
    ASSERT_TRUE(DecodeProgress(EncodeProgress(record), decoded));
    EXPECT_TRUE(decoded == record);
  }
}

// Only a whole record of this program's making is read: anything else is no
// place to go on from.
TEST(ProgressRecordTest, AnythingButAWholeRecordIsRefused) {
  const std::string good = EncodeProgress(Sample());
  std::string flipped = good;
  flipped[good.find("log ") + 4] = '5';
  std::string body = good.substr(0, good.rfind("check "));
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"a byte changed", flipped},
      {"no checksum", body},
      {"an unknown line", WithChecksum(body + "what 1\n")},
      {"another header", WithChecksum("ZANDREL PROGRESS 9" + body.substr(body.find('\n')))},
      {"a write naming no list", WithChecksum(body + "write - 1 1 1 0 41 1 1 41 41\n")},
      {"a write neither copied nor not", WithChecksum(body + "write 41 1 1 1 2 41 1 1 41 41\n")},
      {"a write with no new bytes", WithChecksum(body + "write 41 1 1 1 0 41 1 1 41 -\n")},
      {"a write one word short", WithChecksum(body + "write 41 1 1 1 0 41 1 1 41\n")},
      {"odd hex", WithChecksum(body + "write 4 1 1 1 0 41 1 1 41 41\n")},
      {"a second place", WithChecksum(body + "log 1 2 3 - -\n")},
      {"a head past 1 KiB", WithChecksum("ZANDREL PROGRESS 3\nlog 1 2 3 - 1025:0000000000000001\n")},
      {"a head with no digest", WithChecksum("ZANDREL PROGRESS 3\nlog 1 2 3 - 10:\n")},
      {"a tail with no place", WithChecksum("ZANDREL PROGRESS 3\ntail 3 41\n")},
      {"a due send with no name", WithChecksum(body + "due - 1 1\n")},
      {"a due send one word short", WithChecksum(body + "due 41 1\n")},
      {"the earlier form's lines", WithChecksum("ZANDREL PROGRESS 3\noffset 4096\n")},
  };
  for (const Case& c : cases) {
    ProgressRecord record;
    EXPECT_FALSE(DecodeProgress(c.text, record)) << c.what;
    EXPECT_TRUE(record == ProgressRecord()) << c.what;
  }
}

// A record the program stored before batches were kept in it reads the same
// when it names nothing pending, as every finished run left it; one a run of
// it left part way is no place to go on from.
TEST(ProgressRecordTest, TheEarlierFormIsReadWhenNothingIsPending) {
  const std::string before = "ZANDREL PROGRESS 1\nlog 2049 131074\noffset 4096\nfingerprint 4142\n";
  ProgressRecord record;
  ASSERT_TRUE(DecodeProgress(WithChecksum(before), record));
  EXPECT_TRUE(record.log.known);
  EXPECT_FALSE(record.log.has_head);
  EXPECT_EQ(record.log.inode, 131074u);
  EXPECT_EQ(record.log.offset, 4096u);
  EXPECT_EQ(record.log.fingerprint, "AB");
  EXPECT_FALSE(DecodeProgress(WithChecksum(before + "list 41 1 2 3 4 5 6 7 8 9 10\n"), record));
  EXPECT_FALSE(DecodeProgress(WithChecksum(before + "raise 10 0 41 8\n"), record));
  EXPECT_FALSE(DecodeProgress(WithChecksum(before + "done 10\n"), record));
  EXPECT_FALSE(DecodeProgress(WithChecksum(before + "write 41 1 1 1 0 41 1 1 41 41\n"), record));
}

// The second form, which kept no digest of the log's head and no due sends,
// reads the same, without a head; where it named no log (device and inode
// 0) it kept no place.
TEST(ProgressRecordTest, TheSecondFormIsRead) {
  const std::string second = "ZANDREL PROGRESS 2\nlog 2049 131074\noffset 4096\nfingerprint 4142\ntail 4090 41\n";
  ProgressRecord record;
  ASSERT_TRUE(DecodeProgress(WithChecksum(second), record));
  EXPECT_TRUE(record.log.known);
  EXPECT_FALSE(record.log.has_head);
  EXPECT_EQ(record.log.device, 2049u);
  EXPECT_EQ(record.log.offset, 4096u);
  EXPECT_TRUE(record.log.has_tail);
  EXPECT_EQ(record.log.tail_name, ShortText("A"));
  ASSERT_TRUE(DecodeProgress(WithChecksum("ZANDREL PROGRESS 2\nlog 0 0\noffset 0\nfingerprint -\n"), record));
  EXPECT_TRUE(record == ProgressRecord());
  EXPECT_FALSE(DecodeProgress(WithChecksum(second + "due 41 1 1\n"), record));
}

// A board with several logs: the other logs' places, tails and all, and each
// kept send's log and directory survive the record; a board with one log
// keeps the third form.
TEST(ProgressRecordTest, SeveralLogsTakeTheFourthForm) {
  ProgressRecord several = Sample();
  NamedPlace node2{"C:\\BBS\\NODE2.LOG", Sample().log};
  NamedPlace dsz{"/var/log/dsz 1.log", Sample().log};
  dsz.place.has_tail = false;
  dsz.place.tail_start = 0;
  dsz.place.tail_name = ShortText();
  several.extra = {node2, dsz};
  several.due[1].log = "C:\\BBS\\NODE2.LOG";
  several.due[1].directory = "C:\\BBS\\FILES\\GAMES\\";
  std::string text = EncodeProgress(several);
  EXPECT_EQ(text.substr(0, 19), "ZANDREL PROGRESS 4\n");
  ProgressRecord decoded;
  ASSERT_TRUE(DecodeProgress(text, decoded));
  EXPECT_TRUE(decoded == several);

  // Only a kept send's directory asks for the fourth form too.
  ProgressRecord directory_only = Sample();
  directory_only.due[0].directory = "GAMES\\";
  EXPECT_EQ(EncodeProgress(directory_only).substr(0, 19), "ZANDREL PROGRESS 4\n");
  ASSERT_TRUE(DecodeProgress(EncodeProgress(directory_only), decoded));
  EXPECT_TRUE(decoded == directory_only);

  EXPECT_EQ(EncodeProgress(Sample()).substr(0, 19), "ZANDREL PROGRESS 3\n");
}

// What the fourth form allows, and only it: a tail before its log's place, a
// log named twice, the lines of the fourth form under the third's header.
TEST(ProgressRecordTest, TheFourthFormsLinesAreReadOnlyInIt) {
  const std::string place = " 1 2 3 41 -";
  const std::string name = "612e6c6f67";  // a.log
  struct Case {
    std::string body;
    bool whole;
  } cases[] = {
      {"ZANDREL PROGRESS 4\nxlog " + name + place + "\nxtail " + name + " 1 -\n", true},
      {"ZANDREL PROGRESS 4\nxtail " + name + " 1 -\n", false},
      {"ZANDREL PROGRESS 4\nxlog " + name + place + "\nxlog " + name + place + "\n", false},
      {"ZANDREL PROGRESS 4\nxlog - 1 2 3 41 -\n", false},
      {"ZANDREL PROGRESS 3\nxlog " + name + place + "\n", false},
      {"ZANDREL PROGRESS 4\ndue 41 7 46000 - -\n", true},
      {"ZANDREL PROGRESS 4\ndue 41 7 46000\n", false},
      {"ZANDREL PROGRESS 3\ndue 41 7 46000 - -\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ProgressRecord decoded;
    EXPECT_EQ(DecodeProgress(WithChecksum(c.body), decoded), c.whole);
  }
}

}  // namespace
