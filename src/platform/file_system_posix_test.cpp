#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "support/temp_board.h"
#include "textutil/short_text.h"

namespace {

std::vector<std::string> ReadAllLines(const TempBoard& board, const std::string& name) {
  dos::TextReader reader;
  EXPECT_EQ(reader.Open(ShortText(board.Path(name))), 0);
  std::vector<std::string> lines;
  for (;;) {
    bool at_end = false;
    EXPECT_EQ(reader.AtEnd(at_end), 0);
    if (at_end) break;
    ShortText line;
    EXPECT_EQ(reader.ReadLine(line), 0);
    lines.emplace_back(line.View());
  }
  EXPECT_EQ(reader.Close(), 0);
  return lines;
}

TEST(TextReaderTest, LineEnds) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines want;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},                  // CR alone ends a line; last line needs no end
      {"a\nb\r\n", {"a\nb"}},                // a lone LF is an ordinary character
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r\nb\x1A" "c\r\n", {"a", "b"}},   // Ctrl-Z ends the file
      {"\x1A" "abc", {}},
      {"", {}},
      {"a\tb c\r\n", {"a\tb c"}},
  };
  for (const auto& c : cases) {
    TempBoard board;
    board.Write("f.txt", c.bytes);
    EXPECT_EQ(ReadAllLines(board, "f.txt"), c.want) << testing::PrintToString(c.bytes);
  }
}

TEST(TextReaderTest, LongLinesKeepTheirFirst255) {
  TempBoard board;
  std::string longer(300, 'x');
  longer[254] = 'E';
  board.Write("f.txt", longer + "\r\nnext\r\n" + std::string(255, 'y') + "\r\n" + std::string(256, 'z'));
  auto lines = ReadAllLines(board, "f.txt");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], longer.substr(0, 255));
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], std::string(255, 'y'));
  EXPECT_EQ(lines[3], std::string(255, 'z'));
}

TEST(TextReaderTest, LinesAcrossBufferBoundaries) {
  // Lines of every length around the buffer size, CR LF split across refills.
  TempBoard board;
  std::string bytes;
  std::vector<std::string> want;
  for (int i = 0; bytes.size() < 600 * 1024; ++i) {
    std::string line(static_cast<size_t>((i * 37) % 250), static_cast<char>('a' + i % 26));
    want.push_back(line);
    bytes += line + "\r\n";
  }
  board.Write("f.txt", bytes);
  EXPECT_EQ(ReadAllLines(board, "f.txt"), want);
}

TEST(TextReaderTest, CopyRestOfLineCarriesLongLinesWhole) {
  TempBoard board;
  std::string huge(700 * 1024, 'q');
  board.Write("in.txt", "head" + huge + "\r\nshort\r\n");
  dos::TextReader reader;
  ASSERT_EQ(reader.Open(ShortText(board.Path("in.txt"))), 0);
  dos::TextWriter writer;
  ASSERT_EQ(writer.Create(ShortText(board.Path("out.txt"))), 0);
  for (int i = 0; i < 2; ++i) {
    ShortText head;
    bool more = false;
    ASSERT_EQ(reader.ReadLineHead(head, more), 0);
    EXPECT_EQ(more, i == 0);
    ASSERT_EQ(writer.Write(head.View()), 0);
    if (more) {
      ASSERT_EQ(reader.CopyRestOfLine(writer), 0);
    }
    ASSERT_EQ(writer.WriteLineEnd(), 0);
  }
  bool at_end = false;
  ASSERT_EQ(reader.AtEnd(at_end), 0);
  EXPECT_TRUE(at_end);
  ASSERT_EQ(writer.Sync(), 0);
  ASSERT_EQ(writer.Close(), 0);
  EXPECT_EQ(board.Read("out.txt"), "head" + huge + "\r\nshort\r\n");
}

TEST(TextReaderTest, ExactlyFullLineHasNoRest) {
  TempBoard board;
  board.Write("f.txt", std::string(255, 'a') + "\r\nb");
  dos::TextReader reader;
  ASSERT_EQ(reader.Open(ShortText(board.Path("f.txt"))), 0);
  ShortText line;
  bool more = true;
  ASSERT_EQ(reader.ReadLineHead(line, more), 0);
  EXPECT_FALSE(more);
  ASSERT_EQ(reader.ReadLine(line), 0);
  EXPECT_EQ(line, "b");
}

TEST(TextReaderTest, OpenErrors) {
  TempBoard board;
  board.MakeDir("dir");
  dos::TextReader reader;
  EXPECT_EQ(reader.Open(ShortText(board.Path("missing.txt"))), dos::kFileNotFound);
  EXPECT_EQ(reader.Open(ShortText(board.Path("nodir/missing.txt"))), dos::kPathNotFound);
  EXPECT_EQ(reader.Open(ShortText(board.Path("dir"))), dos::kAccessDenied);
  EXPECT_EQ(reader.Open(ShortText("Q:\\LOG.TXT")), dos::kPathNotFound);  // unmapped drive
}

TEST(TextWriterTest, RefusesLinksAndReadOnlyFiles) {
  TempBoard board;
  board.Write("target.txt", "keep");
  ASSERT_EQ(symlink(board.Path("target.txt").c_str(), board.Path("link.bak").c_str()), 0);
  board.Write("ro.txt", "keep");
  board.SetReadOnly("ro.txt");
  dos::TextWriter writer;
  EXPECT_EQ(writer.Create(ShortText(board.Path("link.bak"))), dos::kAccessDenied);
  EXPECT_EQ(writer.Create(ShortText(board.Path("ro.txt"))), dos::kAccessDenied);
  EXPECT_EQ(board.Read("target.txt"), "keep");
  EXPECT_EQ(board.Read("ro.txt"), "keep");
}

TEST(ReplaceFileTest, KeepsTheOnDiskNameAndRefusesReadOnly) {
  TempBoard board;
  board.Write("area/FILES.BBS", "old");
  board.Write("area/files.bak", "new");
  ASSERT_EQ(dos::ReplaceFile(ShortText(board.Path("area/files.bak")), ShortText(board.Path("area/files.bbs"))), 0);
  EXPECT_EQ(board.List("area"), std::vector<std::string>{"FILES.BBS"});
  EXPECT_EQ(board.Read("area/FILES.BBS"), "new");

  board.Write("area/files.bak", "newer");
  board.SetReadOnly("area/FILES.BBS");
  EXPECT_EQ(dos::ReplaceFile(ShortText(board.Path("area/files.bak")), ShortText(board.Path("area/files.bbs"))),
            dos::kAccessDenied);
  EXPECT_EQ(board.Read("area/FILES.BBS"), "new");
  EXPECT_EQ(board.Read("area/files.bak"), "newer");
}

TEST(RecordFileTest, ReplaceAndRead) {
  TempBoard board;
  ShortText path(board.Path("zdlast.run"));
  const uint8_t record[6] = {0x23, 0x72, 0, 0, 0, 0};
  ASSERT_EQ(dos::ReplaceWithRecord(path, record), 0);
  EXPECT_EQ(board.Read("zdlast.run"), std::string("\x23\x72\0\0\0\0", 6));
  EXPECT_EQ(board.List(), std::vector<std::string>{"zdlast.run"});  // no scratch file left
  uint8_t back[6] = {};
  ASSERT_EQ(dos::ReadFirstRecord(path, back), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 6), std::string("\x23\x72\0\0\0\0", 6));

  board.Write("short.run", "abc");
  EXPECT_EQ(dos::ReadFirstRecord(ShortText(board.Path("short.run")), back), dos::kReadPastEnd);
  board.Write("ro.run", "abcdef");
  board.SetReadOnly("ro.run");
  EXPECT_EQ(dos::ReadFirstRecord(ShortText(board.Path("ro.run")), back), dos::kAccessDenied);
  EXPECT_EQ(dos::ReplaceWithRecord(ShortText(board.Path("ro.run")), record), dos::kAccessDenied);
  EXPECT_EQ(board.Read("ro.run"), "abcdef");
}

TEST(IdentifyFileTest, ChangesWithEveryWriteAndReplace) {
  TempBoard board;
  board.Write("files.bbs", "FOO.ZIP      [07] x\r\n");
  ShortText path(board.Path("files.bbs"));
  dos::FileIdentity first, again;
  ASSERT_EQ(dos::IdentifyFile(path, first), 0);
  dos::TextReader reader;  // reading leaves it as it was
  ShortText line;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_EQ(reader.ReadLine(line), 0);
  ASSERT_EQ(reader.Close(), 0);
  ASSERT_EQ(dos::IdentifyFile(path, again), 0);
  EXPECT_TRUE(again == first);

  board.Write("other.bbs", "FOO.ZIP      [07] x\r\n");  // same bytes, another file
  ASSERT_EQ(dos::ReplaceFile(ShortText(board.Path("other.bbs")), path), 0);
  ASSERT_EQ(dos::IdentifyFile(path, again), 0);
  EXPECT_FALSE(again == first);

  first = again;
  std::ofstream(board.Path("files.bbs"), std::ios::app) << "NEW.ZIP      upload\r\n";
  ASSERT_EQ(dos::IdentifyFile(path, again), 0);
  EXPECT_FALSE(again == first);

  EXPECT_EQ(dos::IdentifyFile(ShortText(board.Path("gone.bbs")), again), dos::kFileNotFound);
}

TEST(LinkTargetTest, FollowsLinksToTheFileTheyLeadTo) {
  TempBoard board;
  board.Write("SHARED/common.lst", "x");
  board.MakeDir("A");
  board.MakeDir("B");
  board.Write("A/plain.bbs", "y");
  ASSERT_EQ(symlink("../SHARED/common.lst", board.Path("A/files.bbs").c_str()), 0);
  ASSERT_EQ(symlink(board.Path("A/files.bbs").c_str(), board.Path("B/files.bbs").c_str()), 0);  // a chain
  ASSERT_EQ(symlink("../SHARED/gone.lst", board.Path("B/dangling.bbs").c_str()), 0);
  const std::string shared = dos::ToDosForm(board.Path("SHARED/common.lst"));

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(board.dir().c_str()), 0);
  ShortText target;
  EXPECT_EQ(dos::LinkTarget(ShortText("A\\plain.bbs"), target), 0);
  EXPECT_EQ(target, "A\\plain.bbs");  // no link: the path as it was given
  EXPECT_EQ(dos::LinkTarget(ShortText("a\\FILES.BBS"), target), 0);
  EXPECT_EQ(target.View(), shared);
  EXPECT_EQ(dos::LinkTarget(ShortText("B\\files.bbs"), target), 0);
  EXPECT_EQ(target.View(), shared);
  EXPECT_EQ(dos::LinkTarget(ShortText("B\\dangling.bbs"), target), dos::kFileNotFound);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(DosPathTest, CaseBlindComponentsAndDrives) {
  TempBoard board;
  board.Write("BBS/Files/FILES.BBS", "x");
  std::string host;
  ASSERT_EQ(dos::ResolvePath(board.Path("bbs\\files\\files.bbs"), host), 0);
  EXPECT_EQ(host, board.Path("BBS/Files/FILES.BBS"));
  ASSERT_EQ(dos::ResolvePath(board.Path("bbs\\files\\new.txt"), host), 0);
  EXPECT_EQ(host, board.Path("BBS/Files/new.txt"));  // a new name keeps its case
  EXPECT_EQ(dos::ResolvePath(board.Path("bbs\\nothing\\new.txt"), host), dos::kPathNotFound);

  setenv("ZANDREL_DRIVE_K", board.dir().c_str(), 1);
  ASSERT_EQ(dos::ResolvePath("k:\\Bbs\\FILES\\files.bbs", host), 0);
  EXPECT_EQ(host, board.Path("BBS/Files/FILES.BBS"));
  ASSERT_EQ(dos::ResolvePath("K:BBS", host), 0);
  EXPECT_EQ(host, board.Path("BBS"));
  unsetenv("ZANDREL_DRIVE_K");
  EXPECT_EQ(dos::ResolvePath("K:\\BBS", host), dos::kPathNotFound);
  EXPECT_FALSE(dos::IsPlainFile(ShortText("K:\\BBS\\Files\\FILES.BBS")));
  EXPECT_TRUE(dos::IsPlainFile(ShortText(board.Path("bbs/files/files.bbs"))));
  EXPECT_FALSE(dos::IsPlainFile(ShortText(board.Path("bbs/files"))));
}

}  // namespace
