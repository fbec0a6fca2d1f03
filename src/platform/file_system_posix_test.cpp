#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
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

// "Path not found" (3) wherever no path gets to the file: a loop of links or a
// drive mapped to nothing; a link where the program will not follow one is
// still refused (5).
TEST(FileSystemStatusTest, NoWayToTheFileIsPathNotFound) {
  TempBoard board;
  symlink("loop", board.Path("loop").c_str());
  symlink("loop", board.Path("lock").c_str());
  symlink("elsewhere", board.Path("lock.lck").c_str());
  DriveMap drives;
  drives.root['C' - 'A'] = board.Path("no-such-dir");
  std::unique_ptr<FileSystem> mapped = NewHostFileSystem(drives);
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(files->OpenForReading(ShortText(board.Path("loop")), &file).code(), kPathNotFound);
  EXPECT_EQ(files->OpenForReading(ShortText(board.Path("loop/log.txt")), &file).code(), kPathNotFound);
  for (const char* path : {"C:LOG.TXT", "C:\\LOG.TXT", "C:\\BBS\\LOG.TXT"}) {
    Status s = mapped->OpenForReading(ShortText(path), &file);
    EXPECT_EQ(s.code(), kPathNotFound) << path;
    EXPECT_EQ(s.reason(), "its drive is mapped to " + board.Path("no-such-dir") + ", which is not a directory");
  }
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(files->LockBoard(ShortText(board.Path("lock.lck")), nullptr, &lock).code(), kAccessDenied);
  EXPECT_EQ(files->LockBoard(ShortText(board.Path("lock")), nullptr, &lock).code(), kAccessDenied);
}

}  // namespace

namespace {

TEST(CreateReplacementTest, MadeNewWithTheOriginalsMode) {
  TempBoard board;
  board.Write("files.bbs", "list");
  chmod(board.Path("files.bbs").c_str(), 0640);
  mode_t mask = umask(077);
  std::unique_ptr<WritableFile> file;
  bool owner_kept = false;
  Status made = files->CreateReplacement(ShortText(board.Path("files.bak")), ShortText(board.Path("files.bbs")), &file,
                                         &owner_kept);
  umask(mask);
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(owner_kept);
  ASSERT_TRUE(file->Append("new").ok());
  ASSERT_TRUE(file->Close().ok());
  struct stat st;
  ASSERT_EQ(stat(board.Path("files.bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the list's mode, whatever the umask";

  // A file already under the name is never written into.
  Status again = files->CreateReplacement(ShortText(board.Path("files.bak")), ShortText(board.Path("files.bbs")), &file,
                                          &owner_kept);
  EXPECT_EQ(again.code(), kAccessDenied);
  EXPECT_EQ(board.Read("files.bak"), "new");
}

TEST(CreateReplacementTest, RootKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
  TempBoard board;
  board.Write("files.bbs", "list");
  ASSERT_EQ(chown(board.Path("files.bbs").c_str(), 65534, 65534), 0);
  chmod(board.Path("files.bbs").c_str(), 0664);
  std::unique_ptr<WritableFile> file;
  bool owner_kept = false;
  ASSERT_TRUE(files
                  ->CreateReplacement(ShortText(board.Path("files.bak")), ShortText(board.Path("files.bbs")), &file,
                                      &owner_kept)
                  .ok());
  EXPECT_TRUE(owner_kept);
  ASSERT_TRUE(file->Close().ok());
  struct stat st;
  ASSERT_EQ(stat(board.Path("files.bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST(OpenLockedTest, OneHolderAtATime) {
  TempBoard board;
  board.Write("files.bbs", "FOO.ZIP\r\n");
  ShortText path(board.Path("files.bbs"));
  std::unique_ptr<ReadableFile> first, second;
  bool busy = true;
  ASSERT_TRUE(files->OpenLocked(path, false, &first, &busy).ok());
  EXPECT_FALSE(busy);
  // Another open file asking without waiting finds it busy, as a node would.
  ASSERT_TRUE(files->OpenLocked(path, false, &second, &busy).ok());
  EXPECT_TRUE(busy);
  EXPECT_EQ(second, nullptr);
  // Opening and closing the list elsewhere does not drop the lock.
  std::unique_ptr<ReadableFile> reader;
  ASSERT_TRUE(files->OpenForReading(path, &reader).ok());
  ASSERT_TRUE(reader->Close().ok());
  ASSERT_TRUE(files->OpenLocked(path, false, &second, &busy).ok());
  EXPECT_TRUE(busy);
  // Closing gives it up.
  ASSERT_TRUE(first->Close().ok());
  ASSERT_TRUE(files->OpenLocked(path, false, &second, &busy).ok());
  EXPECT_FALSE(busy);

  board.Write("ro.bbs", "x");
  board.SetReadOnly("ro.bbs");
  EXPECT_EQ(files->OpenLocked(ShortText(board.Path("ro.bbs")), true, &first, &busy).code(), kAccessDenied);
}

TEST(OpenLockedTest, WaitsForTheHolder) {
  TempBoard board;
  board.Write("files.bbs", "x");
  ShortText path(board.Path("files.bbs"));
  std::unique_ptr<ReadableFile> held, waited;
  bool busy = false;
  ASSERT_TRUE(files->OpenLocked(path, true, &held, &busy).ok());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held->Close();
  });
  ASSERT_TRUE(files->OpenLocked(path, true, &waited, &busy).ok());
  EXPECT_FALSE(busy);
  release.join();
}

TEST(LockBoardTest, ASecondRunWaitsAndSaysSo) {
  TempBoard board;
  ShortText path(board.Path("zandrel.lck"));
  std::unique_ptr<FileLock> first, second;
  int waits = 0;
  ASSERT_TRUE(files
                  ->LockBoard(
                      path, [&] { ++waits; }, &first)
                  .ok());
  EXPECT_EQ(waits, 0);
  EXPECT_TRUE(board.Exists("zandrel.lck"));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.reset();
  });
  ASSERT_TRUE(files
                  ->LockBoard(
                      path, [&] { ++waits; }, &second)
                  .ok());
  EXPECT_EQ(waits, 1);
  release.join();
}

TEST(LockBoardTest, ADirectoryThatCannotBeWrittenFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes any directory";
  TempBoard board;
  board.MakeDir("home");
  chmod(board.Path("home").c_str(), 0555);
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(files->LockBoard(ShortText(board.Path("home/zandrel.lck")), nullptr, &lock).code(), kAccessDenied);
  chmod(board.Path("home").c_str(), 0755);
}

TEST(ReadableFileTest, SeekReadAtAndIdentify) {
  TempBoard board;
  board.Write("log.txt", "0123456789");
  std::unique_ptr<ReadableFile> file;
  ASSERT_TRUE(files->OpenForReading(ShortText(board.Path("log.txt")), &file).ok());
  char buffer[16];
  size_t got = 0;
  ASSERT_TRUE(file->ReadAt(6, buffer, sizeof buffer, &got).ok());
  EXPECT_EQ(std::string(buffer, got), "6789");
  ASSERT_TRUE(file->Seek(3).ok());
  ASSERT_TRUE(file->Read(buffer, 4, &got).ok());
  EXPECT_EQ(std::string(buffer, got), "3456");
  FileIdentity open_as, named_as;
  ASSERT_TRUE(file->Identify(&open_as).ok());
  ASSERT_TRUE(files->IdentifyFile(ShortText(board.Path("log.txt")), &named_as).ok());
  EXPECT_TRUE(open_as == named_as);
}

TEST(LookAtTest, TheNameItself) {
  TempBoard board;
  board.Write("list", "x");
  board.SetReadOnly("list");
  board.MakeDir("dir");
  ASSERT_EQ(symlink(board.Path("list").c_str(), board.Path("link").c_str()), 0);
  FileFacts facts;
  ASSERT_TRUE(files->LookAt(ShortText(board.Path("missing")), &facts).ok());
  EXPECT_FALSE(facts.exists);
  ASSERT_TRUE(files->LookAt(ShortText(board.Path("list")), &facts).ok());
  EXPECT_TRUE(facts.exists && facts.read_only && !facts.is_link && !facts.is_directory);
  ASSERT_TRUE(files->LookAt(ShortText(board.Path("link")), &facts).ok());
  EXPECT_TRUE(facts.is_link);
  ASSERT_TRUE(files->LookAt(ShortText(board.Path("dir")), &facts).ok());
  EXPECT_TRUE(facts.is_directory);
}

// A NUL would end the name early for the system: "files.bbs\0x\files.bak"
// would name the list itself.
TEST(FileSystemStatusTest, PathsHoldingANulAreRefused) {
  TempBoard board;
  board.Write("files.bbs", "x");
  std::string with_nul = board.Path("files.bbs") + std::string(1, '\0') + "\\files.bak";
  std::unique_ptr<WritableFile> file;
  EXPECT_EQ(files->CreateForWriting(ShortText(with_nul), &file).code(), kPathNotFound);
  EXPECT_FALSE(files->IsPlainFile(ShortText(with_nul)));
  EXPECT_EQ(board.Read("files.bbs"), "x");
}

}  // namespace
