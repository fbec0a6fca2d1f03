// What tests/support/windows/test_host.h declares.
#include <errno.h>
#include <process.h>
#include <windows.h>

#include "test_host.h"

int symlink(const char*, const char*) {
  errno = ENOSYS;
  return -1;
}

// Windows makes hard links too (on NTFS), with its own call; paths here are
// ASCII, as the tests make them.
int link(const char* target, const char* name) {
  if (CreateHardLinkA(name, target, nullptr)) return 0;
  errno = EACCES;
  return -1;
}

ssize_t readlink(const char*, char*, size_t) {
  errno = ENOSYS;
  return -1;
}

ssize_t pread(int, void*, size_t, off_t) {
  errno = ENOSYS;
  return -1;
}

// The process itself only, and as the tests signal a run from outside
// (temp_board_windows.cpp): SIGINT is the console's Ctrl-Break to its own
// process group (a run is started as the leader of one), and the signals
// Windows has no such event for end it as killed by them.
int kill(int pid, int signal_number) {
  if (pid != _getpid() || (signal_number != SIGKILL && signal_number != SIGTERM && signal_number != SIGINT)) {
    errno = ENOSYS;
    return -1;
  }
  if (signal_number == SIGINT) {
    if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, GetCurrentProcessId())) return 0;
    errno = ENOSYS;
    return -1;
  }
  TerminateProcess(GetCurrentProcess(), 128 + static_cast<UINT>(signal_number));
  return 0;
}

int pause() {
  Sleep(INFINITE);
  return -1;
}

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
