// What the file layer does on POSIX alone: symbolic links, case-blind
// matching of names the host keeps with their case, modes and owners. The
// contract every host keeps is tested in file_system_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "support/temp_board.h"

namespace {

// Paths in these tests are host paths: no drive is mapped.
std::unique_ptr<FileSystem> files = NewHostFileSystem(DriveMap());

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
  std::string target;
  EXPECT_TRUE(files->LinkTarget(ShortText("A\\plain.bbs"), &target).ok());
  EXPECT_EQ(target, "A\\plain.bbs");  // no link: the path as it was given
  EXPECT_TRUE(files->LinkTarget(ShortText("a\\FILES.BBS"), &target).ok());
  EXPECT_EQ(target, shared);
  EXPECT_TRUE(files->LinkTarget(ShortText("B\\files.bbs"), &target).ok());
  EXPECT_EQ(target, shared);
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

// A drive letter means nothing to POSIX until ZANDREL_DRIVE_X maps it.
TEST(FileSystemStatusTest, AnUnmappedDriveIsNamedAsTheReason) {
  std::unique_ptr<ReadableFile> file;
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

TEST(LockBoardTest, ADirectoryThatCannotBeWrittenFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes any directory";
  TempBoard board;
  board.MakeDir("home");
  chmod(board.Path("home").c_str(), 0555);
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(files->LockBoard(ShortText(board.Path("home/zandrel.lck")), nullptr, &lock).code(), kAccessDenied);
  chmod(board.Path("home").c_str(), 0755);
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

// A break that comes after the run last looked at the flag and before it
// begins to wait must still end the wait: a log's writer or a lock's holder
// may never come. Here the break is already in when each wait begins. Each
// case runs in a child process (the break stays set for the process), which
// an alarm ends if the wait never does.
TEST(BreakTest, ABreakJustBeforeAWaitEndsIt) {
  TempBoard board;
  ASSERT_EQ(mkfifo(board.Path("log.fifo").c_str(), 0600), 0);
  board.Write("files.bbs", "FOO.ZIP      [01] A file\r\n");
  board.Write("zandrel.lck", "");
  // A node writing the list, and another run holding the board's lock: this
  // process holds both while the child waits.
  int node = open(board.Path("files.bbs").c_str(), O_RDWR);
  ASSERT_GE(node, 0);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(node, F_OFD_SETLK, &whole), 0);
  int other_run = open(board.Path("zandrel.lck").c_str(), O_RDWR);
  ASSERT_GE(other_run, 0);
  ASSERT_EQ(flock(other_run, LOCK_EX), 0);

  struct Case {
    const char* what;
    std::function<bool()> ended_by_break;
  } cases[] = {
      {"a FIFO log no writer has opened",
       [&] {
         std::unique_ptr<ReadableFile> log;
         return files->OpenForReading(ShortText(board.Path("log.fifo")), &log).IsBreak();
       }},
      {"a piped log whose writer sends nothing",
       [&] {
         int ends[2];
         if (pipe(ends) != 0 || dup2(ends[0], STDIN_FILENO) < 0) return false;
         std::unique_ptr<ReadableFile> log;
         if (!files->OpenForReading(ShortText(""), &log).ok()) return false;
         char buffer[64];
         size_t got = 1;
         return log->Read(buffer, sizeof buffer, &got).ok() && got == 0;
       }},
      {"a list a node holds for writing",
       [&] {
         std::unique_ptr<ReadableFile> list;
         if (!files->OpenForReading(ShortText(board.Path("files.bbs")), &list).ok()) return false;
         bool busy = false;
         return list->AwaitWriters(true, &busy).IsBreak();
       }},
      {"the board's lock another run holds",
       [&] {
         std::unique_ptr<FileLock> lock;
         return files->LockBoard(ShortText(board.Path("zandrel.lck")), nullptr, &lock).IsBreak();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(60);
      std::unique_ptr<Process> process = NewHostProcess("zandrel");
      process->StartBreakWatch();
      raise(SIGINT);
      _exit(c.ended_by_break() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the wait did not end: the break was lost";
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the wait ended, but not as a break";
    }
  }
  close(other_run);
  close(node);
}

}  // namespace
