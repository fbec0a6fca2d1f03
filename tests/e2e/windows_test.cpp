// The Windows program end to end, on what only Windows has: the console's
// line ends, drive letters of its own beside a DOS emulator's mapped C:, the
// read-only attribute, a node's mandatory lock on a list, Ctrl-Break, and a
// program found through its own file rather than ZANDREL_HOME.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_text.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

const std::string kBanner = "\r\n Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers\r\n\r\n";

std::wstring Wide(const std::string& text) {
  std::u16string wide = PathToUtf16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

// A board kept as under a DOS emulator: its C: is the folder "dosc", and its
// settings name C:\BBS paths only.
void WriteEmulatedBoard(const TempBoard& board) {
  board.Write("ZANDREL.CFG",
              "LOGFILE C:\\BBS\\ACTIVITY.LOG\r\nFLSEARCH C:\\BBS\\AREAS.LST\r\nCOUNTER [00]\r\nSENDID Sent\r\n");
  board.Write("dosc/BBS/ACTIVITY.LOG", "12/16/26 10:00 Sent FOO.ZIP\r\n");
  board.Write("dosc/BBS/AREAS.LST", "C:\\BBS\\FILES\\UPLOADS\r\n");
  board.Write("dosc/BBS/FILES/UPLOADS/FILES.BBS", "FOO.ZIP      [07] A nice file\r\n");
}

TEST(WindowsRunTest, TheConsolesLineEndsExactly) {
  TempBoard board;
  WriteEmulatedBoard(board);
  RunResult run = board.Run({{"ZANDREL_DRIVE_C", board.Path("dosc")}});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.raw_output, " FOO.ZIP      [08] A nice file\r\n" + kBanner + " 1 Files Updated ....\r\n");
  EXPECT_EQ(board.Read("dosc/BBS/FILES/UPLOADS/FILES.BBS"), "FOO.ZIP      [08] A nice file\r\n");

  RunResult failed = board.Run({{"ZANDREL_DRIVE_C", board.Path("nowhere")}});
  EXPECT_EQ(failed.status, 3);
  EXPECT_EQ(failed.raw_output, "Runtime error 003 at 0003:0001.\r\n");
}

// The program's own files are found on the host's C: even while the board's
// C: is mapped elsewhere: both are "C:" when the temporary folder is on C:.
TEST(WindowsRunTest, TheBoardsMappedDriveBesideTheHostsOwn) {
  TempBoard board;
  WriteEmulatedBoard(board);
  ASSERT_EQ(board.dir()[1], ':');
  std::string letter(1, board.dir()[0]);
  RunResult run = board.Run({{"ZANDREL_DRIVE_" + letter, board.Path("dosc")}});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(board.Read("dosc/BBS/FILES/UPLOADS/FILES.BBS"), "FOO.ZIP      [08] A nice file\r\n");
  EXPECT_TRUE(board.Exists("zdlast.run"));
  EXPECT_FALSE(board.Exists("dosc/zdlast.run"));

  // Without the mapping the settings' C:\BBS is the host's own, where there
  // is no board.
  if (letter == "C" || letter == "c") {
    RunResult unmapped = board.Run();
    EXPECT_EQ(unmapped.status, 3);
  }
}

// Wine shows the host's root as Z:; a board kept there is reached both ways.
TEST(WindowsRunTest, ABoardOnWinesZDrive) {
  if (GetFileAttributesW(L"Z:\\tmp") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no Z:\\tmp: not under wine";
  std::wstring dir = L"Z:\\tmp\\zandrel-windows-test-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  std::string z_dir = Utf16ToUtf8(std::u16string(dir.begin(), dir.end()));
  TempBoard board;
  board.Write("ZANDREL.CFG",
              "LOGFILE " + z_dir + "\\LOG.TXT\r\nFLSEARCH " + z_dir + "\\AREAS.LST\r\nCOUNTER [00]\r\nSENDID Sent\r\n");
  auto write = [&](const std::string& name, const std::string& bytes) {
    HANDLE h = CreateFileW(Wide(z_dir + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
  };
  CreateDirectoryW((dir + L"\\AREA").c_str(), nullptr);
  write("LOG.TXT", "12/16/26 10:00 Sent FOO.ZIP\r\n");
  write("AREAS.LST", z_dir + "\\area\r\n");
  write("AREA\\FILES.BBS", "FOO.ZIP      [07] x\r\n");
  RunResult run = board.Run();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            " FOO.ZIP      [08] x\n\n Zandrel 1.0 - download counter for BBS file lists, by the Zandrel "
            "developers\n\n 1 Files Updated ....\n");
  for (const wchar_t* name : {L"\\AREA\\FILES.BBS", L"\\LOG.TXT", L"\\AREAS.LST"}) DeleteFileW((dir + name).c_str());
  RemoveDirectoryW((dir + L"\\AREA").c_str());
  RemoveDirectoryW(dir.c_str());
}

TEST(WindowsRunTest, AReadOnlyListEndsTheRunUnchanged) {
  TempBoard board;
  WriteEmulatedBoard(board);
  std::wstring list = Wide(board.Path("dosc/BBS/FILES/UPLOADS/FILES.BBS"));
  ASSERT_TRUE(SetFileAttributesW(list.c_str(), FILE_ATTRIBUTE_READONLY));
  RunResult run = board.Run({{"ZANDREL_DRIVE_C", board.Path("dosc")}});
  EXPECT_EQ(run.status, 5);
  size_t report = run.raw_output.find("Runtime error 005 at ");
  ASSERT_NE(report, std::string::npos) << run.raw_output;
  EXPECT_EQ(run.raw_output.find("\r\n", report), run.raw_output.size() - 2) << run.raw_output;
  EXPECT_EQ(board.Read("dosc/BBS/FILES/UPLOADS/FILES.BBS"), "FOO.ZIP      [07] A nice file\r\n");
  EXPECT_EQ(board.Read("zdlast.run"), StampBytes(1, 1, 1980, 0, 0));
  SetFileAttributesW(list.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A node holds the list locked for a moment, as while it appends an upload:
// the run waits for it and raises the list as the node left it.
TEST(WindowsRunTest, ANodesLockOnTheListIsWaitedFor) {
  if (UnderWine()) GTEST_SKIP() << "wine keeps no lock from other processes' reads";
  TempBoard board;
  WriteEmulatedBoard(board);
  std::wstring list = Wide(board.Path("dosc/BBS/FILES/UPLOADS/FILES.BBS"));
  HANDLE node = CreateFileW(list.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  OVERLAPPED whole = {};
  ASSERT_TRUE(LockFileEx(node, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
  std::thread node_works([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string upload = "NEW.ZIP      just uploaded\r\n";
    LARGE_INTEGER end = {};
    SetFilePointerEx(node, end, nullptr, FILE_END);
    DWORD n;
    WriteFile(node, upload.data(), static_cast<DWORD>(upload.size()), &n, nullptr);
    OVERLAPPED again = {};
    UnlockFileEx(node, 0, MAXDWORD, MAXDWORD, &again);
    CloseHandle(node);
  });
  RunResult run = board.Run({{"ZANDREL_DRIVE_C", board.Path("dosc")}});
  node_works.join();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(board.Read("dosc/BBS/FILES/UPLOADS/FILES.BBS"),
            "FOO.ZIP      [08] A nice file\r\nNEW.ZIP      just uploaded\r\n");
}

// A node that holds the list open without letting others delete it kept a
// rewritten list from being put in place; a raise written where it stands
// needs no such leave, and the node sees it through its own handle.
TEST(WindowsRunTest, AListHeldOpenWithoutDeleteSharingIsRaisedInPlace) {
  TempBoard board;
  WriteEmulatedBoard(board);
  std::wstring list = Wide(board.Path("dosc/BBS/FILES/UPLOADS/FILES.BBS"));
  HANDLE node =
      CreateFileW(list.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  RunResult run = board.Run({{"ZANDREL_DRIVE_C", board.Path("dosc")}});
  EXPECT_EQ(run.status, 0) << run.output;
  char seen[64] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(node, seen, sizeof seen - 1, &got, nullptr));
  CloseHandle(node);
  EXPECT_EQ(std::string(seen, got), "FOO.ZIP      [08] A nice file\r\n");
  EXPECT_EQ(board.Read("dosc/BBS/FILES/UPLOADS/FILES.BBS"), "FOO.ZIP      [08] A nice file\r\n");
}

// Ctrl-Break (the console's break for one process group) ends the run as
// Ctrl-C does: "^C", status 255, the stamp as it was.
TEST(WindowsRunTest, CtrlBreakEndsTheRunWithoutSavingTheStamp) {
  // The test and the program must share a console for the event to reach it.
  if (GetConsoleWindow() == nullptr && !AllocConsole()) GTEST_SKIP() << "no console to send Ctrl-Break on";
  TempBoard board;
  board.Write("ZANDREL.CFG", "LOGFILE\r\nFLSEARCH areas.lst\r\nSENDID Sent\r\n");
  board.WriteStamp(3, 15, 1993, 14, 30, 15);
  auto run = board.Start();
  run->Feed("12/16/26 10:00 first line\r\n");
  run->WaitUntilInputRead();
  run->Signal(2);
  RunResult r = run->Wait();
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.raw_output, "^C\r\n");
  EXPECT_EQ(board.Read("zdlast.run"), StampBytes(3, 15, 1993, 14, 30, 15));
}

// Without ZANDREL_HOME the settings are beside the program file, wherever it
// was copied: here a folder whose name is beyond ASCII and holds a blank.
TEST(WindowsRunTest, SettingsBesideTheProgramFile) {
  TempBoard board;
  const std::string folder = "BBS Jos\xC3\xA9";
  board.Write(folder + "/ZANDREL.CFG", "LOGFILE log.txt\r\nFLSEARCH areas.lst\r\nSENDID Sent\r\n");
  board.Write("log.txt", "12/16/26 10:00 x\r\n");
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self, n);
  dir = dir.substr(0, dir.find_last_of(L'\\') + 1);
  std::wstring copy = Wide(board.Path(folder + "/zandrel.exe"));
  ASSERT_TRUE(CopyFileW((dir + L"zandrel.exe").c_str(), copy.c_str(), FALSE));
  RunResult run = board.RunProgram({Utf16ToUtf8(std::u16string(copy.begin(), copy.end()))}, {{"ZANDREL_HOME", ""}});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(board.Read(folder + "/zdlast.run").size(), 6u);
  EXPECT_FALSE(board.Exists("zdlast.run"));
}

}  // namespace
