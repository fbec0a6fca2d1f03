#include "platform/console.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

namespace host {

namespace {
volatile sig_atomic_t break_requested = 0;
void OnBreak(int) { break_requested = 1; }
}  // namespace

void WriteStdout(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    p += n;
    left -= static_cast<size_t>(n);
  }
}

std::string_view LineEnd() { return "\n"; }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void ExitProcess(int status) { _exit(status); }

void InstallBreakHandler() {
  struct sigaction action = {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read blocked on a pipe returns so the break is seen.
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed pipe on standard output must not kill the run halfway.
  signal(SIGPIPE, SIG_IGN);
}

bool BreakRequested() { return break_requested != 0; }

const char* GetEnv(const char* name) { return getenv(name); }

}  // namespace host
