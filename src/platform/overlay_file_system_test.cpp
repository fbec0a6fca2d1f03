// The overlay on the host's real file system in a fresh directory: what is
// written through it reads back through it, under every name that leads to
// the file, and nothing but reads, looks and locks reaches the host.
#include "platform/overlay_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/record_file.h"
#include "support/fault_file_system.h"
#include "support/temp_board.h"

namespace {

const std::string kList = "FOO.ZIP      [07] A nice file\r\nBAR.ARJ      [02] Another\r\n";
const std::string kRaised = "FOO.ZIP      [08] A nice file\r\nBAR.ARJ      [02] Another\r\n";

class OverlayFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.Write("area/files.bbs", kList);
    board_.Write("zdlast.run", "stamp!");
    before_ = board_.Snapshot();
  }
  void TearDown() override {
    // The host was only read, looked at and locked.
    for (const FileOperation& op : faults_.trace()) {
      EXPECT_TRUE(op.name != "create" && op.name != "write" && op.name != "sync" && op.name != "replace" &&
                  op.name != "remove" && op.name != "syncdir")
          << op.name << " " << op.path;
    }
    EXPECT_EQ(board_.Snapshot(), before_);
  }

  ShortText Path(const std::string& relative) const { return ShortText(board_.Path(relative)); }

  // The whole file as the overlay reads it; "<N>" for a failure numbered N.
  std::string Read(const std::string& relative) {
    std::unique_ptr<ReadableFile> file;
    if (Status s = files_.OpenForReading(Path(relative), &file); !s.ok()) return "<" + std::to_string(s.code()) + ">";
    std::string bytes;
    char buffer[7];  // small, so that reads go on where the last one stopped
    for (size_t got = 1; got != 0;) {
      EXPECT_TRUE(file->Read(buffer, sizeof buffer, &got).ok());
      bytes.append(buffer, got);
    }
    EXPECT_TRUE(file->Close().ok());
    return bytes;
  }

  FileIdentity Identity(FileSystem& files, const std::string& relative) {
    FileIdentity identity;
    EXPECT_TRUE(files.IdentifyFile(Path(relative), &identity).ok()) << relative;
    return identity;
  }

  TempBoard board_;
  std::map<std::string, std::string> before_;
  std::unique_ptr<FileSystem> host_ = NewHostFileSystem(DriveMap());
  FaultFileSystem faults_{*host_};
  OverlayFileSystem files_{faults_};
};

// A list raised in place: read back through its lock and afresh, with an
// identity that changes at each write (so a lookup's memory reads it again)
// while the file stays the one it was.
TEST_F(OverlayFileSystemTest, WritesInPlaceReadBackWithANewIdentity) {
  FileIdentity host = Identity(faults_, "area/files.bbs");
  std::unique_ptr<UpdatableFile> list;
  bool busy = true;
  ASSERT_TRUE(files_.OpenLocked(Path("area/files.bbs"), true, &list, &busy).ok());
  EXPECT_FALSE(busy);
  FileIdentity locked;
  ASSERT_TRUE(list->Identify(&locked).ok());
  EXPECT_EQ(locked, host);  // nothing written yet
  ASSERT_TRUE(list->WriteAt(15, "8").ok());
  ASSERT_TRUE(list->Sync().ok());
  char head[18] = {};
  size_t got = 0;
  ASSERT_TRUE(list->ReadAt(0, head, sizeof head, &got).ok());
  EXPECT_EQ(std::string(head, got), kRaised.substr(0, 18));
  FileIdentity written;
  ASSERT_TRUE(list->Identify(&written).ok());
  ASSERT_TRUE(list->Close().ok());

  EXPECT_EQ(Read("area/files.bbs"), kRaised);
  FileIdentity named = Identity(files_, "area/files.bbs");
  EXPECT_EQ(named, written);
  EXPECT_NE(named, host);
  EXPECT_EQ(named.device, host.device);
  EXPECT_EQ(named.inode, host.inode);
  FileFacts facts;
  ASSERT_TRUE(files_.LookAt(Path("area/files.bbs"), &facts).ok());
  EXPECT_TRUE(facts.exists);
  EXPECT_EQ(facts.identity, written);

  // Locked again, raised again in place (the size kept), and written past
  // its end: the gap reads as NULs, as on disk. Each write is a new state.
  ASSERT_TRUE(files_.OpenLocked(Path("area/files.bbs"), true, &list, &busy).ok());
  ASSERT_TRUE(list->WriteAt(15, "9").ok());
  FileIdentity again;
  ASSERT_TRUE(list->Identify(&again).ok());
  EXPECT_NE(again, written);
  EXPECT_EQ(again.size, written.size);
  ASSERT_TRUE(list->WriteAt(kRaised.size() + 2, "Z").ok());
  ASSERT_TRUE(list->Close().ok());
  std::string raised_again = kRaised;
  raised_again[15] = '9';
  EXPECT_EQ(Read("area/files.bbs"), raised_again + std::string(2, '\0') + "Z");
  EXPECT_NE(Identity(files_, "area/files.bbs"), again);
}

// Files replaced whole through a scratch copy, as the stamp and the record
// are, whether the host has one of that name or not; a dead run's scratch
// copy on the host is cleared in the overlay alone.
TEST_F(OverlayFileSystemTest, ReplacementsReadBackAndLeaveNoScratchCopy) {
  const std::string tag = "." + files_.ScratchTag();
  board_.Write("zdlast.run" + tag, "stale");
  board_.Write("zdlast.pos" + tag, "stale");
  before_ = board_.Snapshot();
  for (std::string name : {"zdlast.run", "zdlast.pos"}) {
    SCOPED_TRACE(name);
    ShortText path = Path(name);
    std::string scratch = ScratchNameFor(files_, path.View());
    ASSERT_TRUE(ReplaceContents(files_, path, scratch, "new " + name).ok());
    EXPECT_EQ(Read(name), "new " + name);
    EXPECT_TRUE(files_.IsPlainFile(path));
    EXPECT_FALSE(files_.IsPlainFile(scratch));
    FileFacts facts;
    ASSERT_TRUE(files_.LookAt(scratch, &facts).ok());
    EXPECT_FALSE(facts.exists);
    EXPECT_EQ(Read(name + tag), "<2>");
    uint8_t record[kRecordSize];
    if (name == "zdlast.run") {
      ASSERT_TRUE(ReadFirstRecord(files_, path, record).ok());
      EXPECT_EQ(std::string(reinterpret_cast<char*>(record), kRecordSize), "new zd");
    }
  }
  // Replaced again: the second copy over the first.
  ASSERT_TRUE(
      ReplaceContents(files_, Path("zdlast.run"), ScratchNameFor(files_, Path("zdlast.run").View()), "third").ok());
  EXPECT_EQ(Read("zdlast.run"), "third");
  EXPECT_NE(Identity(files_, "zdlast.run").device, Identity(faults_, "zdlast.run").device);
}

// A list copied over through files.bak: the old file, held open, still reads
// as it was (what was appended to it is carried over from there); the name
// leads to the copy, and so does a symbolic link to the list.
TEST_F(OverlayFileSystemTest, CopiedOverListKeepsItsOldFileOpen) {
  std::error_code linked;
  board_.MakeDir("shared");
  std::filesystem::create_symlink(board_.Path("area/files.bbs"), board_.Path("shared/files.bbs"), linked);
  before_ = board_.Snapshot();
  std::unique_ptr<WritableFile> copy;
  bool owner_kept = false;
  ASSERT_TRUE(files_.CreateReplacement(Path("area/files.bak"), Path("area/files.bbs"), &copy, &owner_kept).ok());
  EXPECT_TRUE(owner_kept);
  ASSERT_TRUE(copy->Append("FOO.ZIP      [100] A nice file\r\n").ok());
  ASSERT_TRUE(copy->Sync().ok());
  ASSERT_TRUE(copy->Close().ok());
  EXPECT_EQ(Read("area/files.bak"), "FOO.ZIP      [100] A nice file\r\n");
  std::unique_ptr<ReadableFile> old;
  ASSERT_TRUE(files_.OpenForReading(Path("area/files.bbs"), &old).ok());
  ASSERT_TRUE(files_.ReplaceFile(Path("area/files.bak"), Path("area/files.bbs")).ok());
  ASSERT_TRUE(files_.SyncDirectoryOf(Path("area/files.bbs")).ok());

  EXPECT_EQ(Read("area/files.bbs"), "FOO.ZIP      [100] A nice file\r\n");
  EXPECT_EQ(Read("area/files.bak"), "<2>");
  EXPECT_FALSE(files_.IsPlainFile(Path("area/files.bak")));
  std::string kept(kList.size(), '\0');
  size_t got = 0;
  ASSERT_TRUE(old->ReadAt(0, kept.data(), kept.size(), &got).ok());
  EXPECT_EQ(kept.substr(0, got), kList);
  EXPECT_TRUE(old->Close().ok());
  EXPECT_NE(Identity(files_, "area/files.bbs"), Identity(faults_, "area/files.bbs"));
  if (!linked) {
    EXPECT_EQ(Read("shared/files.bbs"), "FOO.ZIP      [100] A nice file\r\n");
    std::string target;
    ASSERT_TRUE(files_.LinkTarget(Path("shared/files.bbs"), &target).ok());
    EXPECT_TRUE(files_.IsPlainFile(target));
  }

  // Raised in place once copied: the copy is written, not the host's list.
  std::unique_ptr<UpdatableFile> list;
  bool busy = false;
  ASSERT_TRUE(files_.OpenLocked(Path("area/files.bbs"), true, &list, &busy).ok());
  ASSERT_TRUE(list->WriteAt(16, "1").ok());
  ASSERT_TRUE(list->Close().ok());
  EXPECT_EQ(Read("area/files.bbs"), "FOO.ZIP      [101] A nice file\r\n");
}

TEST_F(OverlayFileSystemTest, RemovedFilesAreGoneInTheOverlayAlone) {
  ASSERT_TRUE(files_.RemoveFile(Path("zdlast.run")).ok());
  EXPECT_FALSE(files_.IsPlainFile(Path("zdlast.run")));
  EXPECT_EQ(Read("zdlast.run"), "<2>");
  FileIdentity identity;
  EXPECT_EQ(files_.IdentifyFile(Path("zdlast.run"), &identity).code(), kFileNotFound);
  std::unique_ptr<UpdatableFile> locked;
  bool busy = false;
  EXPECT_EQ(files_.OpenLocked(Path("zdlast.run"), true, &locked, &busy).code(), kFileNotFound);
  // Gone twice, or never there: no error, as on disk.
  EXPECT_TRUE(files_.RemoveFile(Path("zdlast.run")).ok());
  EXPECT_TRUE(files_.RemoveFile(Path("nothere.txt")).ok());
  // Made anew under the name.
  std::unique_ptr<WritableFile> made;
  ASSERT_TRUE(files_.CreateForWriting(Path("zdlast.run"), &made).ok());
  ASSERT_TRUE(made->Append("again").ok());
  ASSERT_TRUE(made->Close().ok());
  EXPECT_EQ(Read("zdlast.run"), "again");
}

// What the host would refuse, the overlay refuses, and changes nothing.
TEST_F(OverlayFileSystemTest, RefusesWhatTheHostWould) {
  std::unique_ptr<WritableFile> file;
  bool owner_kept = false;
  EXPECT_EQ(files_.CreateReplacement(Path("zdlast.run"), Path("zdlast.run"), &file, &owner_kept).code(), kAccessDenied);
  ASSERT_TRUE(files_.CreateReplacement(Path("zdlast.$$$"), Path("zdlast.run"), &file, &owner_kept).ok());
  EXPECT_EQ(files_.CreateReplacement(Path("zdlast.$$$"), Path("zdlast.run"), &file, &owner_kept).code(), kAccessDenied);

  board_.SetReadOnly("zdlast.run");
  board_.Write("area/files.bak", "copy");
  board_.SetReadOnly("area/files.bbs");
  before_ = board_.Snapshot();
  EXPECT_EQ(files_.ReplaceFile(Path("zdlast.$$$"), Path("zdlast.run")).code(), kAccessDenied);
  EXPECT_EQ(files_.ReplaceFile(Path("area/files.bak"), Path("area/files.bbs")).code(), kAccessDenied);
  EXPECT_EQ(Read("zdlast.run"), "stamp!");
  EXPECT_TRUE(files_.IsPlainFile(Path("zdlast.$$$")));
  EXPECT_EQ(Read("area/files.bak"), "copy");
  std::unique_ptr<ReadableFile> update;
  EXPECT_EQ(files_.OpenForUpdate(Path("zdlast.run"), &update).code(), kAccessDenied);
  std::unique_ptr<UpdatableFile> locked;
  bool busy = false;
  EXPECT_EQ(files_.OpenLocked(Path("area/files.bbs"), true, &locked, &busy).code(), kAccessDenied);
  EXPECT_EQ(files_.CreateForWriting(Path("zdlast.run"), &file).code(), kAccessDenied);
  board_.SetWritable("zdlast.run");
  board_.SetWritable("area/files.bbs");
  before_ = board_.Snapshot();
}

// The board's lock is taken on the host when its file is there; when it is
// not, none is taken, since making it would be a write.
TEST_F(OverlayFileSystemTest, BoardLockOnlyWhereItsFileIs) {
  std::unique_ptr<FileLock> lock;
  ASSERT_TRUE(files_.LockBoard(Path("zandrel.lck"), nullptr, &lock).ok());
  EXPECT_TRUE(lock != nullptr);
  EXPECT_FALSE(board_.Exists("zandrel.lck"));
  lock.reset();

  board_.Write("zandrel.lck", "");
  before_ = board_.Snapshot();
  size_t traced = faults_.trace().size();
  ASSERT_TRUE(files_.LockBoard(Path("zandrel.lck"), nullptr, &lock).ok());
  bool locked_on_host = false;
  for (size_t i = traced; i < faults_.trace().size(); ++i) locked_on_host |= faults_.trace()[i].name == "lock";
  EXPECT_TRUE(locked_on_host);
}

}  // namespace
