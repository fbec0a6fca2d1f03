// What the file layer does on Windows alone: the read-only and other
// attributes, drive letters that are the system's own, mandatory locks, lists
// replaced while other handles hold them, and names in UTF-16. The contract
// every host keeps is tested in file_system_test.cpp.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/host_text.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());

std::wstring Wide(const std::string& text) {
  std::u16string wide = PathToUtf16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }

// A node of the board holding a file open: `share` is what it lets others do.
HANDLE NodeOpens(const std::string& path, DWORD access, DWORD share) {
  return CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string ReadThrough(ReadableFile& file) {
  std::string bytes;
  char buffer[256];
  size_t got = 0;
  while (file.Read(buffer, sizeof buffer, &got).ok() && got > 0) bytes.append(buffer, got);
  return bytes;
}

// Written with the attribute itself: under wine as root the system still
// writes such a file, so the layer must refuse it by the attribute alone.
TEST(ReadOnlyAttributeTest, EveryWriteIsRefusedAndNothingChanges) {
  TempBoard board;
  board.Write("files.bbs", "list");
  board.Write("files.bak", "new");
  ASSERT_TRUE(SetFileAttributesW(Wide(board.Path("files.bbs")).c_str(), FILE_ATTRIBUTE_READONLY));
  ShortText list(board.Path("files.bbs"));

  std::unique_ptr<ReadableFile> readable;
  std::unique_ptr<UpdatableFile> locked;
  std::unique_ptr<WritableFile> writable;
  bool busy = false;
  EXPECT_EQ(files->OpenForUpdate(list, &readable).code(), kAccessDenied);
  EXPECT_EQ(files->CreateForWriting(list, &writable).code(), kAccessDenied);
  EXPECT_EQ(files->OpenLocked(list, false, &locked, &busy).code(), kAccessDenied);
  EXPECT_EQ(files->ReplaceFile(ShortText(board.Path("files.bak")), list).code(), kAccessDenied);
  EXPECT_EQ(board.Read("files.bbs"), "list");
  EXPECT_EQ(board.Read("files.bak"), "new");
  FileFacts facts;
  ASSERT_TRUE(files->LookAt(list, &facts).ok());
  EXPECT_TRUE(facts.read_only);
  // Reading is what a read-only list is for.
  ASSERT_TRUE(files->OpenForReading(list, &readable).ok());
  EXPECT_EQ(ReadThrough(*readable), "list");
}

// A hidden or system list stays so once raised; read-only is not carried,
// or the new list could not be written.
TEST(AttributesTest, TheReplacementTakesTheListsAttributes) {
  TempBoard board;
  board.Write("files.bbs", "list");
  ASSERT_TRUE(SetFileAttributesW(Wide(board.Path("files.bbs")).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  std::unique_ptr<WritableFile> file;
  bool owner_kept = false;
  ASSERT_TRUE(files
                  ->CreateReplacement(ShortText(board.Path("files.bak")), ShortText(board.Path("files.bbs")), &file,
                                      &owner_kept)
                  .ok());
  EXPECT_TRUE(owner_kept);
  ASSERT_TRUE(file->Append("raised").ok());
  ASSERT_TRUE(file->Sync().ok());
  ASSERT_TRUE(file->Close().ok());
  DWORD made = AttributesOf(board.Path("files.bak"));
  EXPECT_EQ(made & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY),
            DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM});

  ASSERT_TRUE(files->ReplaceFile(ShortText(board.Path("files.bak")), ShortText(board.Path("files.bbs"))).ok());
  EXPECT_EQ(board.Read("files.bbs"), "raised");
  EXPECT_TRUE(AttributesOf(board.Path("files.bbs")) & FILE_ATTRIBUTE_HIDDEN);

  // A hidden file is rewritten in place as DOS would, where a plain
  // CREATE_ALWAYS is refused.
  ASSERT_TRUE(files->CreateForWriting(ShortText(board.Path("files.bbs")), &file).ok());
  ASSERT_TRUE(file->Append("again").ok());
  ASSERT_TRUE(file->Close().ok());
  EXPECT_EQ(board.Read("files.bbs"), "again");
}

// Drive letters are the system's own; ZANDREL_DRIVE_X moves one into a
// folder, as a DOS emulator keeps its C:, but never the host's own long form.
TEST(DriveLetterTest, NativeMappedAndTheHostsOwnForm) {
  TempBoard board;
  board.Write("dosc/BBS/FILES.BBS", "mapped");
  board.Write("BBS/FILES.BBS", "native");
  const std::string dir = board.dir();
  ASSERT_GE(dir.size(), 3u);
  ASSERT_EQ(dir[1], ':') << "the temporary directory is on a drive: " << dir;
  const char letter = dir[0];

  DriveMap native;
  std::unique_ptr<FileSystem> unmapped = NewHostFileSystem(native);
  DriveMap moved;
  moved.root[(letter & ~0x20) - 'A'] = board.Path("dosc");
  std::unique_ptr<FileSystem> mapped = NewHostFileSystem(moved);

  struct Case {
    FileSystem* fs;
    std::string path;
    std::string want;  // the bytes read, or "" for none found
  } cases[] = {
      {unmapped.get(), dir + "\\BBS\\FILES.BBS", "native"},
      {unmapped.get(), dir + "/bbs/files.bbs", "native"},  // '/' and any case
      {mapped.get(), std::string(1, letter) + ":\\BBS\\FILES.BBS", "mapped"},
      {mapped.get(), std::string(1, letter) + ":bbs\\files.bbs", "mapped"},  // the drive's root is its directory
      {mapped.get(), dir + "\\BBS\\FILES.BBS", ""},                          // the mapping applies: nothing there
      {mapped.get(), "\\\\?\\" + dir + "\\BBS\\FILES.BBS", "native"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ReadableFile> file;
    Status s = c.fs->OpenForReading(ShortText(c.path), &file);
    if (c.want.empty()) {
      EXPECT_EQ(s.code(), kPathNotFound) << c.path;
    } else {
      ASSERT_TRUE(s.ok()) << c.path << ": " << s.reason();
      EXPECT_EQ(ReadThrough(*file), c.want) << c.path;
    }
  }
  std::string host;
  ResolveDosPath(moved, std::string(1, letter) + ":\\BBS\\X", host);
  EXPECT_EQ(host, board.Path("dosc") + "\\BBS\\X");
}

TEST(DosErrorTest, GetLastErrorsNumbersAreDossOwn) {
  TempBoard board;
  board.MakeDir("dir");
  board.Write("file.txt", "x");
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {board.Path("missing.txt"), kFileNotFound},
      {board.Path("nodir\\missing.txt"), kPathNotFound},
      {board.Path("file.txt\\under.txt"), kPathNotFound},
      {board.Path("dir"), kAccessDenied},
      {"Q:\\NO\\SUCH.DRV", kPathNotFound},
      {board.Path("bad<name>.txt"), kPathNotFound},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ReadableFile> file;
    Status s = files->OpenForReading(ShortText(c.path), &file);
    EXPECT_EQ(s.code(), c.code) << c.path << ": " << s.reason();
    EXPECT_FALSE(s.reason().empty()) << c.path;
  }
}

// Windows' locks keep every other handle out, this program's own too: only
// the handle that locked the list reads it.
// Windows' locks are mandatory: a list the run holds locked is read by the
// run's own lookups through the lock's handle, and by no node's handle.
TEST(LockedListTest, ItsHolderReadsItAndNoNode) {
  TempBoard board;
  const std::string list = "FOO.ZIP      [07] x\r\n";
  board.Write("files.bbs", list);
  ShortText path(board.Path("files.bbs"));
  std::unique_ptr<UpdatableFile> locked;
  std::unique_ptr<ReadableFile> lookup;
  bool busy = true;
  ASSERT_TRUE(files->OpenLocked(path, false, &locked, &busy).ok());
  ASSERT_FALSE(busy);
  EXPECT_EQ(ReadThrough(*locked), list);
  // A lookup reads it from its start, wherever the lock's reader stands.
  ASSERT_TRUE(files->OpenForReading(path, &lookup).ok());
  EXPECT_EQ(ReadThrough(*lookup), list);
  ASSERT_TRUE(lookup->Close().ok());
  ASSERT_TRUE(locked->Seek(0).ok());
  EXPECT_EQ(ReadThrough(*locked), list);

  if (UnderWine()) GTEST_SKIP() << "wine keeps no lock from other handles' reads";
  HANDLE node = NodeOpens(board.Path("files.bbs"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  char buffer[16];
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(node, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  ASSERT_TRUE(locked->Close().ok());
  EXPECT_TRUE(ReadFile(node, buffer, sizeof buffer, &got, nullptr));
  CloseHandle(node);
}

// A node that locks a list for a moment, as when it appends an upload, holds
// up a reader only that long.
TEST(LockedListTest, ANodesShortLockIsWaitedFor) {
  TempBoard board;
  board.Write("files.bbs", "FOO.ZIP      [07] x\r\n");
  HANDLE node = NodeOpens(board.Path("files.bbs"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  OVERLAPPED whole = {};
  ASSERT_TRUE(LockFileEx(node, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    OVERLAPPED again = {};
    UnlockFileEx(node, 0, MAXDWORD, MAXDWORD, &again);
  });
  std::unique_ptr<ReadableFile> file;
  ASSERT_TRUE(files->OpenForReading(ShortText(board.Path("files.bbs")), &file).ok());
  EXPECT_EQ(ReadThrough(*file), "FOO.ZIP      [07] x\r\n");
  // And the run's own lock waits for the node's.
  bool busy = false;
  std::unique_ptr<UpdatableFile> locked;
  ASSERT_TRUE(files->OpenLocked(ShortText(board.Path("files.bbs")), true, &locked, &busy).ok());
  release.join();
  CloseHandle(node);
}

// Nodes go on reading a list while it is rewritten and replaced: they keep
// the list they opened, and the name leads to the new one.
TEST(SharedListTest, ReplacedUnderAReaderAndUnderItsOwnLock) {
  if (UnderWine()) GTEST_SKIP() << "wine cannot rename over a file held open (Windows 10 can, on NTFS)";
  TempBoard board;
  board.Write("files.bbs", "old");
  ShortText list(board.Path("files.bbs"));
  std::unique_ptr<ReadableFile> reader;
  std::unique_ptr<UpdatableFile> locked;
  ASSERT_TRUE(files->OpenForReading(list, &reader).ok());
  bool busy = false;
  ASSERT_TRUE(files->OpenLocked(list, false, &locked, &busy).ok());
  FileIdentity before;
  ASSERT_TRUE(locked->Identify(&before).ok());

  board.Write("files.bak", "new");
  FileIdentity written;
  ASSERT_TRUE(files->IdentifyFile(ShortText(board.Path("files.bak")), &written).ok());
  Status replaced = files->ReplaceFile(ShortText(board.Path("files.bak")), list);
  ASSERT_TRUE(replaced.ok()) << replaced.reason();
  EXPECT_EQ(board.Read("files.bbs"), "new");
  EXPECT_EQ(board.List(), std::vector<std::string>{"files.bbs"});
  // The rename keeps the new file's identity, and the lock is on the old one.
  FileIdentity now, held;
  ASSERT_TRUE(files->IdentifyFile(list, &now).ok());
  EXPECT_TRUE(now == written);
  ASSERT_TRUE(locked->Identify(&held).ok());
  EXPECT_TRUE(held == before);
  ASSERT_TRUE(locked->Close().ok());
  EXPECT_EQ(ReadThrough(*reader), "old");
}

// A node that opened the list without FILE_SHARE_DELETE blocks its
// replacement while it holds it; one that lets go soon is waited for.
TEST(SharedListTest, ANodeThatForbidsTheRenameIsWaitedForAWhile) {
  TempBoard board;
  board.Write("files.bbs", "old");
  board.Write("files.bak", "new");
  HANDLE node = NodeOpens(board.Path("files.bbs"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(node);
  });
  EXPECT_TRUE(files->ReplaceFile(ShortText(board.Path("files.bak")), ShortText(board.Path("files.bbs"))).ok());
  release.join();
  EXPECT_EQ(board.Read("files.bbs"), "new");

  board.Write("files.bak", "newer");
  node = NodeOpens(board.Path("files.bbs"), GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  EXPECT_EQ(files->ReplaceFile(ShortText(board.Path("files.bak")), ShortText(board.Path("files.bbs"))).code(),
            kAccessDenied);
  CloseHandle(node);
  EXPECT_EQ(board.Read("files.bbs"), "new");
  EXPECT_EQ(board.Read("files.bak"), "newer");
}

// A board's bytes name files in code page 437, as a DOS emulator keeps them
// on the host; the host's own paths come in UTF-8.
TEST(NamesTest, CodePage437AndUtf8) {
  TempBoard board;
  std::unique_ptr<WritableFile> file;
  ASSERT_TRUE(files->CreateForWriting(ShortText(board.Path("\x90T\x82.ZIP")), &file).ok());
  ASSERT_TRUE(file->Close().ok());
  EXPECT_NE(GetFileAttributesW((Wide(board.dir()) + L"\\\u00C9T\u00E9.ZIP").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(files->IsPlainFile(ShortText(board.Path("\x90t\x82.zip"))));  // case-blind, accents too
  EXPECT_EQ(board.List(), std::vector<std::string>{"\xC3\x89T\xC3\xA9.ZIP"});

  board.MakeDir("Jos\xC3\xA9");
  ASSERT_TRUE(files->CreateForWriting(ShortText(board.Path("Jos\xC3\xA9\\list.txt")), &file).ok());
  ASSERT_TRUE(file->Close().ok());
  EXPECT_EQ(board.List("Jos\xC3\xA9"), std::vector<std::string>{"list.txt"});
}

// The identity is what GetFileInformationByHandle gives: volume, file index,
// size and last write.
TEST(IdentityTest, VolumeFileIndexSizeAndLastWrite) {
  TempBoard board;
  board.Write("files.bbs", "12345");
  HANDLE h = NodeOpens(board.Path("files.bbs"), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  CloseHandle(h);
  FileIdentity identity;
  ASSERT_TRUE(files->IdentifyFile(ShortText(board.Path("files.bbs")), &identity).ok());
  EXPECT_EQ(identity.device, info.dwVolumeSerialNumber);
  EXPECT_EQ(identity.inode, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
  EXPECT_EQ(identity.size, 5u);
  uint64_t ticks = (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  EXPECT_EQ(identity.modified_seconds * 10000000 + identity.modified_nanoseconds / 100,
            static_cast<int64_t>(ticks) - 116444736000000000);
}

}  // namespace
