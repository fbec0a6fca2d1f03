// What the tests need to know of the host they run on; the Windows build has
// its own (tests/support/windows/test_host.h). POSIX has everything the
// tests use.
#ifndef ZANDREL_TESTS_SUPPORT_TEST_HOST_H_
#define ZANDREL_TESTS_SUPPORT_TEST_HOST_H_

inline constexpr bool kWindowsHost = false;

#endif  // ZANDREL_TESTS_SUPPORT_TEST_HOST_H_
