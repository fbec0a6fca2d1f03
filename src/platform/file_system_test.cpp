// The file layer's contract, on the host's real file system in a fresh
// directory: the same tests for every host's implementation.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/record_file.h"
#include "platform/text_reader.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

// Paths in these tests are host paths: no drive is mapped.
std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());

// The target is named in lower case while the disk holds FILES.BBS, so the one entry left must
// have the old file's spelling and the new file's bytes. The source name is gone, as its file
// moved into place.
TEST(ReplaceFileTest, KeepsTheOnDiskNameAndRefusesReadOnly) {
  TempBoard board;
  board.Write("area/FILES.BBS", "old");
  board.Write("area/files.bak", "new");
  ASSERT_TRUE(
      files->ReplaceFile(ShortText(board.Path("area/files.bak")), ShortText(board.Path("area/files.bbs"))).ok());
  EXPECT_EQ(board.List("area"), std::vector<std::string>{"FILES.BBS"});
  EXPECT_EQ(board.Read("area/FILES.BBS"), "new");

  // The first replace used up files.bak, so a new one is needed. A refused replace must change
  // neither side: the list still reads "new" and the source still holds "newer".
  board.Write("area/files.bak", "newer");
  board.SetReadOnly("area/FILES.BBS");
  EXPECT_EQ(files->ReplaceFile(ShortText(board.Path("area/files.bak")), ShortText(board.Path("area/files.bbs"))).code(),
            kAccessDenied);
  EXPECT_EQ(board.Read("area/FILES.BBS"), "new");
  EXPECT_EQ(board.Read("area/files.bak"), "newer");
}

TEST(RecordFileTest, ReplaceAndRead) {
  TempBoard board;
  std::string path = board.Path("zdlast.run");
  const uint8_t record[6] = {0x23, 0x72, 0, 0, 0, 0};
  ASSERT_TRUE(ReplaceWithRecord(*files, path, record).ok());
  // The length 6 is needed because the record has zero bytes; without it the expected string would
  // end after the first two.
  EXPECT_EQ(board.Read("zdlast.run"), std::string("\x23\x72\0\0\0\0", 6));
  EXPECT_EQ(board.List(), std::vector<std::string>{"zdlast.run"});  // no scratch file left
  uint8_t back[6] = {};
  ASSERT_TRUE(ReadFirstRecord(*files, path, back).ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 6), std::string("\x23\x72\0\0\0\0", 6));

  // Three bytes cannot fill the six-byte record, which is an error and not a partly filled result.
  board.Write("short.run", "abc");
  EXPECT_EQ(ReadFirstRecord(*files, ShortText(board.Path("short.run")), back).code(), kReadPastEnd);
  // Six bytes are there to be read, yet a read-only record file is refused for reading as well as
  // for replacing.
  board.Write("ro.run", "abcdef");
  board.SetReadOnly("ro.run");
  EXPECT_EQ(ReadFirstRecord(*files, ShortText(board.Path("ro.run")), back).code(), kAccessDenied);
  EXPECT_EQ(ReplaceWithRecord(*files, board.Path("ro.run"), record).code(), kAccessDenied);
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

  // The size is equal too, so neither length nor content can tell the two files apart.
  board.Write("other.bbs", "FOO.ZIP      [07] x\r\n");  // same bytes, another file
  ASSERT_TRUE(files->ReplaceFile(ShortText(board.Path("other.bbs")), path).ok());
  ASSERT_TRUE(files->IdentifyFile(path, &again).ok());
  EXPECT_FALSE(again == first);

  // The baseline moves to the file now in place. Compared with the older identity, the next check
  // would pass on the replace alone, whatever the append did.
  first = again;
  // The stream is a temporary, closed at the end of this statement, so the added line has reached
  // the file before it is identified again.
  std::ofstream(board.Path("files.bbs"), std::ios::app | std::ios::binary) << "NEW.ZIP      upload\r\n";
  ASSERT_TRUE(files->IdentifyFile(path, &again).ok());
  EXPECT_FALSE(again == first);

  EXPECT_EQ(files->IdentifyFile(ShortText(board.Path("gone.bbs")), &again).code(), kFileNotFound);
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
  // Creating a file for writing under the cut-off name would have emptied the list, so its content
  // shows that the refusal came first.
  EXPECT_EQ(board.Read("files.bbs"), "x");
}

TEST(OpenLockedTest, OneHolderAtATime) {
  TempBoard board;
  board.Write("files.bbs", "FOO.ZIP\r\n");
  ShortText path(board.Path("files.bbs"));
  std::unique_ptr<UpdatableFile> first, second;
  // It starts out true so that the check below proves a successful open clears it.
  bool busy = true;
  ASSERT_TRUE(files->OpenLocked(path, false, &first, &busy).ok());
  EXPECT_FALSE(busy);
  // Another open file asking without waiting finds it busy, as a node would.
  ASSERT_TRUE(files->OpenLocked(path, false, &second, &busy).ok());
  // A busy file is no failure: the status is ok, the flag is set and the pointer stays null. A
  // caller has to look at the flag before using the file.
  EXPECT_TRUE(busy);
  EXPECT_EQ(second, nullptr);
  // Opening and closing the list elsewhere does not drop the lock.
  std::unique_ptr<ReadableFile> reader;
  // POSIX record locks owned by a process are lost when that process closes any descriptor of the
  // file. The lock here must outlive such a close.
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
  std::unique_ptr<UpdatableFile> held, waited;
  bool busy = false;
  ASSERT_TRUE(files->OpenLocked(path, true, &held, &busy).ok());
  if (kWindowsHost) GTEST_SKIP() << "this host does not show who waits for a lock";
  // Let go only once the other open is seen waiting for it.
  std::thread release([&] {
    // EXPECT, not ASSERT: a failed ASSERT would leave the lambda before the Close, and the main
    // thread would go on waiting for a lock that nobody gives up.
    EXPECT_TRUE(WaitForLockWaiter(board.Path("files.bbs"))) << "no one waited for the lock";
    EXPECT_TRUE(held->Close().ok());
  });
  Status waited_for = files->OpenLocked(path, true, &waited, &busy);
  // Joined before the next ASSERT, which may return from the test; destroying a thread that is
  // still joinable ends the whole program.
  release.join();
  ASSERT_TRUE(waited_for.ok()) << waited_for.reason();
  EXPECT_FALSE(busy);
}

TEST(OpenLockedTest, WritesWhereItIsToldAndKeepsItsReadPlace) {
  TempBoard board;
  board.Write("files.bbs", "FOO.ZIP      [07] x\r\nBAR.ZIP\r\n");
  std::unique_ptr<UpdatableFile> list;
  bool busy = false;
  ASSERT_TRUE(files->OpenLocked(ShortText(board.Path("files.bbs")), true, &list, &busy).ok());
  char buffer[8];
  size_t got = 0;
  ASSERT_TRUE(list->Read(buffer, 3, &got).ok());
  // Offset 15 is the second digit of the counter: seven characters of name and six spaces put the
  // bracket at 13, the 0 at 14 and the 7 at 15. The read place stays at 3, so the next four bytes
  // are ".ZIP"; had the write moved it to 16, they would start at the closing bracket.
  ASSERT_TRUE(list->WriteAt(15, "8").ok());
  ASSERT_TRUE(list->Sync().ok());
  ASSERT_TRUE(list->Read(buffer, 4, &got).ok());
  EXPECT_EQ(std::string(buffer, got), ".ZIP") << "reading goes on where it was";
  ASSERT_TRUE(list->Close().ok());
  EXPECT_EQ(board.Read("files.bbs"), "FOO.ZIP      [08] x\r\nBAR.ZIP\r\n");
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
  // The callback is for a run that has to wait; a free lock is taken without calling it.
  EXPECT_EQ(waits, 0);
  EXPECT_TRUE(board.Exists("zandrel.lck"));
  // The first run ends as the second says it waits for it.
  ASSERT_TRUE(files
                  ->LockBoard(
                      path,
                      [&] {
                        // Nothing else in this test releases the first lock, so the callback has
                        // to run before the wait blocks, or the test would wait for itself.
                        ++waits;
                        first.reset();
                      },
                      &second)
                  .ok());
  // The wait is announced once, not at each try for the lock.
  EXPECT_EQ(waits, 1);
}

TEST(LockBoardTest, ASecondRunWaitsForTheFirstToEnd) {
  if (kWindowsHost) GTEST_SKIP() << "this host does not show who waits for a lock";
  TempBoard board;
  ShortText path(board.Path("zandrel.lck"));
  std::unique_ptr<FileLock> first, second;
  ASSERT_TRUE(files->LockBoard(path, nullptr, &first).ok());
  std::thread release([&] {
    EXPECT_TRUE(WaitForLockWaiter(board.Path("zandrel.lck"))) << "the second run did not wait";
    // A board lock is given up by destroying its FileLock.
    first.reset();
  });
  // The callback may be null even when the lock is held and the run really has to wait.
  Status waited_for = files->LockBoard(path, nullptr, &second);
  release.join();
  EXPECT_TRUE(waited_for.ok()) << waited_for.reason();
}

TEST(ReadableFileTest, SeekReadAtAndIdentify) {
  TempBoard board;
  board.Write("log.txt", "0123456789");
  std::unique_ptr<ReadableFile> file;
  ASSERT_TRUE(files->OpenForReading(ShortText(board.Path("log.txt")), &file).ok());
  char buffer[16];
  size_t got = 0;
  // Sixteen bytes are asked for at offset 6 of a ten-byte file. The four that remain come back
  // with an ok status, so a short count at the end is no error.
  ASSERT_TRUE(file->ReadAt(6, buffer, sizeof buffer, &got).ok());
  EXPECT_EQ(std::string(buffer, got), "6789");
  ASSERT_TRUE(file->Seek(3).ok());
  ASSERT_TRUE(file->Read(buffer, 4, &got).ok());
  EXPECT_EQ(std::string(buffer, got), "3456");
  FileIdentity open_as, named_as;
  ASSERT_TRUE(file->Identify(&open_as).ok());
  ASSERT_TRUE(files->IdentifyFile(ShortText(board.Path("log.txt")), &named_as).ok());
  // The identity taken from the open file equals the one taken by name, so comparing them can tell
  // whether the name still leads to the file that was opened.
  EXPECT_TRUE(open_as == named_as);
}

}  // namespace
