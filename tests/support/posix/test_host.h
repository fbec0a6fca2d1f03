// What the tests need to know of the host they run on; the Windows build has
// its own (tests/support/windows/test_host.h). POSIX has everything the
// tests use.
#ifndef ZANDREL_TESTS_SUPPORT_TEST_HOST_H_
#define ZANDREL_TESTS_SUPPORT_TEST_HOST_H_

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

inline constexpr bool kWindowsHost = false;

// Waits until someone waits for a lock on the file `file` (a lock request
// the kernel holds back, as /proc/locks shows it), so that a test lets go of
// a lock only once the run is seen waiting for it. False when none does
// within a minute, or the host does not show it.
inline bool WaitForLockWaiterOn(ino_t file) {
  const std::string inode = ":" + std::to_string(file) + " ";
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream locks("/proc/locks");
    if (!locks) return false;
    for (std::string line; std::getline(locks, line);) {
      if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
    }
    // Looking again is all this waits for: the event is the next look's.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

inline bool WaitForLockWaiter(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && WaitForLockWaiterOn(st.st_ino);
}

#endif  // ZANDREL_TESTS_SUPPORT_TEST_HOST_H_
