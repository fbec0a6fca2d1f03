#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/record_file.h"
#include "platform/text_reader.h"
#include "support/temp_board.h"

namespace {

// Paths in these tests are host paths: no drive is mapped.
std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());

TEST(ReplaceFileTest, KeepsTheOnDiskNameAndRefusesReadOnly) {
  TempBoard board;
  board.Write("area/FILES.BBS", "old");
  board.Write("area/files.bak", "new");
  ASSERT_TRUE(
      files->ReplaceFile(ShortText(board.Path("area/files.bak")), ShortText(board.Path("area/files.bbs"))).ok());
  EXPECT_EQ(board.List("area"), std::vector<std::string>{"FILES.BBS"});
  EXPECT_EQ(board.Read("area/FILES.BBS"), "new");

  board.Write("area/files.bak", "newer");
  board.SetReadOnly("area/FILES.BBS");
  EXPECT_EQ(files->ReplaceFile(ShortText(board.Path("area/files.bak")), ShortText(board.Path("area/files.bbs"))).code(),
            kAccessDenied);
  EXPECT_EQ(board.Read("area/FILES.BBS"), "new");
  EXPECT_EQ(board.Read("area/files.bak"), "newer");
}

TEST(RecordFileTest, ReplaceAndRead) {
  TempBoard board;
  ShortText path(board.Path("zdlast.run"));
  const uint8_t record[6] = {0x23, 0x72, 0, 0, 0, 0};
  ASSERT_TRUE(ReplaceWithRecord(*files, path, record).ok());
  EXPECT_EQ(board.Read("zdlast.run"), std::string("\x23\x72\0\0\0\0", 6));
  EXPECT_EQ(board.List(), std::vector<std::string>{"zdlast.run"});  // no scratch file left
  uint8_t back[6] = {};
  ASSERT_TRUE(ReadFirstRecord(*files, path, back).ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 6), std::string("\x23\x72\0\0\0\0", 6));

  board.Write("short.run", "abc");
  EXPECT_EQ(ReadFirstRecord(*files, ShortText(board.Path("short.run")), back).code(), kReadPastEnd);
  board.Write("ro.run", "abcdef");
  board.SetReadOnly("ro.run");
  EXPECT_EQ(ReadFirstRecord(*files, ShortText(board.Path("ro.run")), back).code(), kAccessDenied);
  EXPECT_EQ(ReplaceWithRecord(*files, ShortText(board.Path("ro.run")), record).code(), kAccessDenied);
  EXPECT_EQ(board.Read("ro.run"), "abcdef");
}

TEST(IdentifyFileTest, ChangesWithEveryWriteAndReplace) {
  TempBoard board;
  board.Write("files.bbs", "FOO.ZIP      [07] x\r\n");
  ShortText path(board.Path("files.bbs"));
  FileIdentity first, again;
  ASSERT_TRUE(files->IdentifyFile(path, &first).ok());
  TextReader reader;  // reading leaves it as it was
  ShortText line;
  ASSERT_TRUE(reader.Open(*files, path).ok());
  ASSERT_TRUE(reader.ReadLine(line).ok());
  ASSERT_TRUE(reader.Close().ok());
  ASSERT_TRUE(files->IdentifyFile(path, &again).ok());
  EXPECT_TRUE(again == first);

  board.Write("other.bbs", "FOO.ZIP      [07] x\r\n");  // same bytes, another file
  ASSERT_TRUE(files->ReplaceFile(ShortText(board.Path("other.bbs")), path).ok());
  ASSERT_TRUE(files->IdentifyFile(path, &again).ok());
  EXPECT_FALSE(again == first);

  first = again;
  std::ofstream(board.Path("files.bbs"), std::ios::app) << "NEW.ZIP      upload\r\n";
  ASSERT_TRUE(files->IdentifyFile(path, &again).ok());
  EXPECT_FALSE(again == first);

  EXPECT_EQ(files->IdentifyFile(ShortText(board.Path("gone.bbs")), &again).code(), kFileNotFound);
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
  const std::string shared = HostPathToDos(board.Path("SHARED/common.lst"));

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(board.dir().c_str()), 0);
  ShortText target;
  EXPECT_TRUE(files->LinkTarget(ShortText("A\\plain.bbs"), &target).ok());
  EXPECT_EQ(target, "A\\plain.bbs");  // no link: the path as it was given
  EXPECT_TRUE(files->LinkTarget(ShortText("a\\FILES.BBS"), &target).ok());
  EXPECT_EQ(target.View(), shared);
  EXPECT_TRUE(files->LinkTarget(ShortText("B\\files.bbs"), &target).ok());
  EXPECT_EQ(target.View(), shared);
  EXPECT_EQ(files->LinkTarget(ShortText("B\\dangling.bbs"), &target).code(), kFileNotFound);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(DosPathTest, CaseBlindComponentsAndDrives) {
  TempBoard board;
  board.Write("BBS/Files/FILES.BBS", "x");
  DriveMap none;
  std::string host;
  ASSERT_EQ(ResolveDosPath(none, board.Path("bbs\\files\\files.bbs"), host), 0);
  EXPECT_EQ(host, board.Path("BBS/Files/FILES.BBS"));
  ASSERT_EQ(ResolveDosPath(none, board.Path("bbs\\files\\new.txt"), host), 0);
  EXPECT_EQ(host, board.Path("BBS/Files/new.txt"));  // a new name keeps its case
  EXPECT_EQ(ResolveDosPath(none, board.Path("bbs\\nothing\\new.txt"), host), kPathNotFound);

  DriveMap k;
  k.root['K' - 'A'] = board.dir();
  ASSERT_EQ(ResolveDosPath(k, "k:\\Bbs\\FILES\\files.bbs", host), 0);
  EXPECT_EQ(host, board.Path("BBS/Files/FILES.BBS"));
  ASSERT_EQ(ResolveDosPath(k, "K:BBS", host), 0);
  EXPECT_EQ(host, board.Path("BBS"));
  EXPECT_EQ(ResolveDosPath(none, "K:\\BBS", host), kPathNotFound);

  std::unique_ptr<FileSystem> mapped = NewHostFileSystem(k);
  EXPECT_TRUE(mapped->IsPlainFile(ShortText("K:\\BBS\\Files\\FILES.BBS")));
  EXPECT_FALSE(files->IsPlainFile(ShortText("K:\\BBS\\Files\\FILES.BBS")));
  EXPECT_TRUE(files->IsPlainFile(ShortText(board.Path("bbs/files/files.bbs"))));
  EXPECT_FALSE(files->IsPlainFile(ShortText(board.Path("bbs/files"))));
  EXPECT_FALSE(FileExists(*files, ShortText()));
}

// What a failure tells about itself, for the messages that explain it.
TEST(FileSystemStatusTest, FailuresNameTheFileAndTheReason) {
  TempBoard board;
  std::unique_ptr<ReadableFile> file;
  Status missing = files->OpenForReading(ShortText(board.Path("missing.txt")), &file);
  EXPECT_EQ(missing.code(), kFileNotFound);
  EXPECT_EQ(missing.operation(), "open");
  EXPECT_EQ(missing.path(), board.Path("missing.txt"));
  EXPECT_EQ(missing.host_path(), board.Path("missing.txt"));
  EXPECT_FALSE(missing.reason().empty());

  Status unmapped = files->OpenForReading(ShortText("Q:\\LOG.TXT"), &file);
  EXPECT_EQ(unmapped.code(), kPathNotFound);
  EXPECT_EQ(unmapped.path(), "Q:\\LOG.TXT");
  EXPECT_EQ(unmapped.reason(), "its drive is not mapped");
}

}  // namespace
