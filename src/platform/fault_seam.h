// A seam for tests that must see the file layer fail at a chosen operation.
// The shipped program never installs a hook; only test code does.
#ifndef ZANDREL_PLATFORM_FAULT_SEAM_H_
#define ZANDREL_PLATFORM_FAULT_SEAM_H_

namespace dos {

// Called before each file operation with the operation's name ("open",
// "create", "read", "write", "sync", "close", "replace", "stat", ...) and
// the host path it concerns (empty for standard input). A non-zero result is
// returned by the operation as its DOS error number, and the operation is not
// performed.
using FaultHook = int (*)(const char* operation, const char* host_path);
void SetFaultHook(FaultHook hook);

}  // namespace dos

#endif  // ZANDREL_PLATFORM_FAULT_SEAM_H_
