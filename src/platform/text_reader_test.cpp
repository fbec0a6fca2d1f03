/*
 * Checks how TextReader splits files into lines and how TextWriter writes them back, with exact
 * bytes put into a TempBoard and opened through the shared `files`. Most line tests go through
 * ReadAllLines, which repeats AtEnd, ReadLine and LastLineEnd; the Ctrl-Z log test runs its own
 * loop because it changes the reader's mode and asks for its offset. File sizes are picked around
 * two limits: the 255 characters kept of a line and the 256 KiB the reader fetches at a time.
 */
#include "platform/text_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/short_text.h"
#include "platform/file_system.h"
#include "platform/text_writer.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

// Paths in these tests are host paths: no drive is mapped.
std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());

// Every line of the file, and how each ended: "CRLF", "CR", "LF" or "none".
std::vector<std::string> ReadAllLines(const TempBoard& board, const std::string& name,
                                      std::vector<std::string>* ends = nullptr) {
  TextReader reader;
  EXPECT_TRUE(reader.Open(*files, ShortText(board.Path(name))).ok());
  std::vector<std::string> lines;
  for (;;) {
    bool at_end = false;
    // AtEnd is asked before each read, so an empty line still counts as a line and an empty file
    // gives none.
    EXPECT_TRUE(reader.AtEnd(at_end).ok());
    if (at_end) break;
    ShortText line;
    EXPECT_TRUE(reader.ReadLine(line).ok());
    lines.emplace_back(line.View());
    if (ends) {
      // Indexed by the number behind LastLineEnd(), so the order must follow that enumeration: 0
      // none, 1 CR, 2 CRLF, 3 LF.
      static const char* const kNames[] = {"none", "CR", "CRLF", "LF"};
      ends->push_back(kNames[static_cast<int>(reader.LastLineEnd())]);
    }
  }
  EXPECT_TRUE(reader.Close().ok());
  return lines;
}

TEST(TextReaderTest, LineEnds) {
  using Lines = std::vector<std::string>;
  // `want` and `ends` run in parallel, one end for each line. Literals are broken after \x1A where
  // a hex digit follows, since \x1Ac would be read as one longer escape.
  struct Case {
    std::string bytes;
    Lines want;
    Lines ends;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}, {"CRLF", "CRLF"}},
      {"a\rb", {"a", "b"}, {"CR", "none"}},  // CR alone ends a line; last line needs no end
      {"a\nb\r\n", {"a", "b"}, {"LF", "CRLF"}},
      {"a\n\nb\n", {"a", "", "b"}, {"LF", "LF", "LF"}},
      {"a\n\rb", {"a", "", "b"}, {"LF", "CR", "none"}},  // LF CR is two line ends
      {"a\r\n\r\nb", {"a", "", "b"}, {"CRLF", "CRLF", "none"}},
      {"a\r\r\nb", {"a", "", "b"}, {"CR", "CRLF", "none"}},
      {"a\r\nb\x1A"
       "c\r\n",
       {"a", "b"},
       {"CRLF", "none"}},  // Ctrl-Z ends the file
      {"a\n\x1A\n", {"a"}, {"LF"}},
      {"\x1A"
       "abc",
       {},
       {}},
      {"", {}, {}},
      {"a\tb c\r\n", {"a\tb c"}, {"CRLF"}},
  };
  for (const auto& c : cases) {
    TempBoard board;
    board.Write("f.txt", c.bytes);
    Lines ends;
    EXPECT_EQ(ReadAllLines(board, "f.txt", &ends), c.want) << testing::PrintToString(c.bytes);
    EXPECT_EQ(ends, c.ends) << testing::PrintToString(c.bytes);
  }
}

TEST(TextReaderTest, LongLinesKeepTheirFirst255) {
  TempBoard board;
  std::string longer(300, 'x');
  // Index 254 is the 255th character, so the E must be the last one kept; a cut one place early or
  // late fails the comparison.
  longer[254] = 'E';
  // The 300 characters are cut to 255 and the rest is dropped, so the next read starts at "next"
  // and not at leftover x's. 255 characters fit exactly and 256 lose one.
  board.Write("f.txt", longer + "\r\nnext\r\n" + std::string(255, 'y') + "\r\n" + std::string(256, 'z'));
  auto lines = ReadAllLines(board, "f.txt");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], longer.substr(0, 255));
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], std::string(255, 'y'));
  EXPECT_EQ(lines[3], std::string(255, 'z'));
}

TEST(TextReaderTest, LinesAcrossBufferBoundaries) {
  // Lines of every length around the buffer size, each kind of line end,
  // CR LF split across refills.
  TempBoard board;
  std::string bytes;
  std::vector<std::string> want, want_ends;
  static const char* const kEnds[][2] = {{"\r\n", "CRLF"}, {"\n", "LF"}, {"\r", "CR"}, {"\r\n", "CRLF"}};
  // At 600 KiB the file crosses two fills of 256 KiB. 37 and 250 share no factor, so 250
  // successive lines take each length from 0 to 249 once, below the 255 limit. Length 0 falls on
  // multiples of 250, right after a line ended by LF or CR LF, so no lone CR is joined to a
  // following LF.
  for (int i = 0; bytes.size() < 600 * 1024; ++i) {
    std::string line(static_cast<size_t>((i * 37) % 250), static_cast<char>('a' + i % 26));
    want.push_back(line);
    bytes += line + kEnds[i % 4][0];
    want_ends.push_back(kEnds[i % 4][1]);
  }
  board.Write("f.txt", bytes);
  std::vector<std::string> ends;
  EXPECT_EQ(ReadAllLines(board, "f.txt", &ends), want);
  EXPECT_EQ(ends, want_ends);
}

TEST(TextReaderTest, LineEndsAtTheEdgeOfARead) {
  // The reader fills 256 KiB at a time: a CR LF may straddle two reads, and
  // must still be one line end.
  const size_t kFill = 256 * 1024;
  // With kFill - 2 the CR LF are the last two bytes of the first fill; with kFill - 1 the CR
  // closes that fill and the LF opens the next; with kFill the line end lies wholly in the second.
  for (size_t first : {kFill - 2, kFill - 1, kFill}) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
      TempBoard board;
      board.Write("f.txt", std::string(first, 'x') + end + "b" + end);
      std::vector<std::string> ends;
      EXPECT_EQ(ReadAllLines(board, "f.txt", &ends), (std::vector<std::string>{std::string(255, 'x'), "b"}))
          << first << testing::PrintToString(std::string(end));
      std::string name = std::string(end) == "\r\n" ? "CRLF" : std::string(end) == "\n" ? "LF" : "CR";
      EXPECT_EQ(ends, (std::vector<std::string>{name, name})) << first;
    }
  }
}

// The log reads a Ctrl-Z as a byte of its line, but as the file's last byte,
// where it ends the file and the place after the last line stops before it:
// also where it ends a read of 256 KiB, or is all a read gives.
TEST(TextReaderTest, ACtrlZInTheLogEndsItOnlyAsItsLastByte) {
  const size_t kFill = 256 * 1024;
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
    uint64_t end;  // the offset after the last line
  } cases[] = {
      {"a\x1A"
       "b\r\nc\r\n",
       {"a\x1A"
        "b",
        "c"},
       8},
      {"a\r\n\x1A", {"a"}, 3},
      {"a\r\n\x1A\x1A", {"a", "\x1A"}, 4},
      {"\x1A", {}, 0},
      {"a\x1A", {"a"}, 1},
      {std::string(kFill - 1, 'x') + "\x1A" + "y\r\n", {std::string(255, 'x')}, kFill + 3},
      {std::string(kFill - 3, 'x') + "\r\n\x1A", {std::string(255, 'x')}, kFill - 1},
      {std::string(kFill - 3, 'x') + "\r\n\x1A" + "z\r\n", {std::string(255, 'x'), "\x1Az"}, kFill + 3},
  };
  for (const Case& c : cases) {
    // Some cases are over 256 KiB long, so a failure is labelled by size and not by contents.
    SCOPED_TRACE(c.bytes.size());
    TempBoard board;
    board.Write("log.txt", c.bytes);
    TextReader reader;
    reader.EndAtCtrlZOnlyLast();
    ASSERT_TRUE(reader.Open(*files, ShortText(board.Path("log.txt"))).ok());
    std::vector<std::string> lines;
    for (;;) {
      bool at_end = false;
      ASSERT_TRUE(reader.AtEnd(at_end).ok());
      if (at_end) break;
      ShortText line;
      ASSERT_TRUE(reader.ReadLine(line).ok());
      lines.emplace_back(line.View());
    }
    EXPECT_EQ(lines, c.lines);
    // For a, CR, LF and two Ctrl-Z, five bytes, the first Ctrl-Z is a line of its own and the last
    // ends the file, so the offset stops at 4.
    EXPECT_EQ(reader.Offset(), c.end);
  }
}

TEST(TextReaderTest, CopyRestOfLineCarriesLongLinesWhole) {
  TempBoard board;
  // 700 KiB is more than the reader's 256 KiB fill and the writer's 64 KiB buffer, so neither can
  // hold the line whole.
  std::string huge(700 * 1024, 'q');
  board.Write("in.txt", "head" + huge + "\r\nshort\r\n");
  TextReader reader;
  ASSERT_TRUE(reader.Open(*files, ShortText(board.Path("in.txt"))).ok());
  TextWriter writer;
  ASSERT_TRUE(writer.Create(*files, ShortText(board.Path("out.txt"))).ok());
  for (int i = 0; i < 2; ++i) {
    ShortText head;
    bool more = false;
    ASSERT_TRUE(reader.ReadLineHead(head, more).ok());
    EXPECT_EQ(more, i == 0);
    ASSERT_TRUE(writer.Write(head.View()).ok());
    // ReadLineHead gave the first 255 characters; CopyRestOfLine adds what follows but not the
    // line end, which WriteLineEnd supplies below. The second line fits, so it must skip this
    // step.
    if (more) {
      ASSERT_TRUE(reader.CopyRestOfLine(writer).ok());
    }
    ASSERT_TRUE(writer.WriteLineEnd().ok());
  }
  bool at_end = false;
  ASSERT_TRUE(reader.AtEnd(at_end).ok());
  EXPECT_TRUE(at_end);
  ASSERT_TRUE(writer.Sync().ok());
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(board.Read("out.txt"), "head" + huge + "\r\nshort\r\n");
}

TEST(TextReaderTest, ExactlyFullLineHasNoRest) {
  TempBoard board;
  board.Write("f.txt", std::string(255, 'a') + "\r\nb");
  TextReader reader;
  ASSERT_TRUE(reader.Open(*files, ShortText(board.Path("f.txt"))).ok());
  ShortText line;
  bool more = true;
  ASSERT_TRUE(reader.ReadLineHead(line, more).ok());
  EXPECT_FALSE(more);
  // The head call must already have consumed the CR LF, or this would read an empty line.
  ASSERT_TRUE(reader.ReadLine(line).ok());
  EXPECT_EQ(line, "b");
}

TEST(TextReaderTest, OpenErrors) {
  TempBoard board;
  board.MakeDir("dir");
  TextReader reader;
  EXPECT_EQ(reader.Open(*files, ShortText(board.Path("missing.txt"))).code(), kFileNotFound);
  EXPECT_EQ(reader.Open(*files, ShortText(board.Path("nodir/missing.txt"))).code(), kPathNotFound);
  EXPECT_EQ(reader.Open(*files, ShortText(board.Path("dir"))).code(), kAccessDenied);
  EXPECT_EQ(reader.Open(*files, ShortText("Q:\\LOG.TXT")).code(), kPathNotFound);  // unmapped drive
}

TEST(TextWriterTest, RefusesLinksAndReadOnlyFiles) {
  if (kWindowsHost) GTEST_SKIP() << "symbolic links: Windows lets only privileged users make them";
  TempBoard board;
  board.Write("target.txt", "keep");
  ASSERT_EQ(symlink(board.Path("target.txt").c_str(), board.Path("link.bak").c_str()), 0);
  board.Write("ro.txt", "keep");
  board.SetReadOnly("ro.txt");
  TextWriter writer;
  EXPECT_EQ(writer.Create(*files, ShortText(board.Path("link.bak"))).code(), kAccessDenied);
  EXPECT_EQ(writer.Create(*files, ShortText(board.Path("ro.txt"))).code(), kAccessDenied);
  // Create empties an existing file it accepts, so the old text shows that the refusal came before
  // anything was lost.
  EXPECT_EQ(board.Read("target.txt"), "keep");
  EXPECT_EQ(board.Read("ro.txt"), "keep");
}

}  // namespace
