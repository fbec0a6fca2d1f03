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

int kill(int pid, int signal_number) {
  if (pid != _getpid() || signal_number != SIGKILL) {
    errno = ENOSYS;
    return -1;
  }
  TerminateProcess(GetCurrentProcess(), 128 + SIGKILL);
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
