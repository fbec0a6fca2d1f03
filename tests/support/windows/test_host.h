// What the tests need to know of the host they run on, for the Windows build
// (tests/support/posix/test_host.h is POSIX's). Tests of what only POSIX has
// (symbolic links made by any user, file modes, signals but Ctrl-C) skip on
// Windows before they reach it; the POSIX calls in them are declared here so
// they still compile, and fail with ENOSYS should one be reached. kill() of
// the process itself with SIGKILL or SIGTERM ends it as killed (status 128+N);
// with SIGINT it is a Ctrl-Break.
#ifndef ZANDREL_TESTS_SUPPORT_TEST_HOST_H_
#define ZANDREL_TESTS_SUPPORT_TEST_HOST_H_

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

inline constexpr bool kWindowsHost = true;

// True when wine runs the tests. Wine keeps no lock from other handles'
// reads (Windows' locks are mandatory) and cannot rename over a file held
// open; what needs those is checked on Windows itself.
bool UnderWine();

#ifndef SIGKILL
#define SIGKILL 9
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif

// The kernel's queue of lock requests is not shown here: false at once, and
// a test that needs to see a waiter skips.
inline bool WaitForLockWaiter(const std::string&) { return false; }

int symlink(const char* target, const char* link);
int link(const char* target, const char* name);
ssize_t readlink(const char* path, char* buffer, size_t size);
ssize_t pread(int fd, void* buffer, size_t size, off_t offset);
int kill(int pid, int signal_number);
int pause();

#endif  // ZANDREL_TESTS_SUPPORT_TEST_HOST_H_
