// Runs one command and reports its wall time, peak resident memory and exit
// status, the way the benchmark needs them:
//
//   bench_measure [--tty] [--capture FILE] [--report FILE] [--timeout S] -- COMMAND [ARGS...]
//
// The command's standard output goes into a pipe that is drained here (and
// kept in FILE with --capture): GNU grep stops at its first match when its
// output is /dev/null, so every command gets the same kind of output. With
// --tty the output is left on the terminal instead, for runs that draw a
// screen. The report is one line, "wall_s=... max_rss_kb=... status=...",
// written to FILE with --report (made whole by a rename, so whoever waits for
// it never reads half a line) or to standard error. A command still running
// after S seconds is killed, and its status reads 137.
//
// Peak memory comes from wait4() for this one child. The child starts as a copy
// of this small process, so the figure never falls below this process's own
// resident size (about 1-2 MB).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "bench_measure: %s: %s\n", what, std::strerror(errno));
  std::exit(125);
}

double Seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

pid_t running_child = 0;

void KillChild(int) {
  if (running_child > 0) kill(running_child, SIGKILL);
}

struct Options {
  unsigned timeout = 0;
  bool tty = false;
  const char* capture = nullptr;
  const char* report = nullptr;
  char** command = nullptr;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--tty")
      options.tty = true;
    else if (arg == "--capture" && i + 1 < argc)
      options.capture = argv[++i];
    else if (arg == "--report" && i + 1 < argc)
      options.report = argv[++i];
    else if (arg == "--timeout" && i + 1 < argc)
      options.timeout = static_cast<unsigned>(std::atoi(argv[++i]));
    else
      break;
  }
  if (i >= argc - 1 || std::string_view(argv[i]) != "--") {
    std::fprintf(stderr,
                 "usage: bench_measure [--tty] [--capture FILE] [--report FILE] [--timeout S] -- COMMAND "
                 "[ARGS...]\n");
    std::exit(125);
  }
  options.command = argv + i + 1;
  return options;
}

// Copies everything from `from` to `to` (when `to` is open) until the writer
// closes its end.
void Drain(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0) return;
    if (got < 0) {
      if (errno == EINTR) continue;
      Die("read");
    }
    for (ssize_t done = 0; to >= 0 && done < got;) {
      const ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno != EINTR) Die("write capture");
      if (put > 0) done += put;
    }
  }
}

void WriteReport(const Options& options, double wall, long max_rss_kb, int status) {
  char line[128];
  std::snprintf(line, sizeof line, "wall_s=%.6f max_rss_kb=%ld status=%d\n", wall, max_rss_kb, status);
  if (!options.report) {
    std::fputs(line, stderr);
    return;
  }
  const std::string temp = std::string(options.report) + ".tmp";
  std::FILE* file = std::fopen(temp.c_str(), "w");
  if (!file || std::fputs(line, file) < 0 || std::fclose(file) != 0) Die(temp.c_str());
  if (rename(temp.c_str(), options.report) != 0) Die(options.report);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  int capture = -1;
  if (options.capture) {
    capture = open(options.capture, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (capture < 0) Die(options.capture);
  }
  int out[2] = {-1, -1};
  if (!options.tty && pipe2(out, O_CLOEXEC) != 0) Die("pipe");

  const double start = Seconds();
  const pid_t child = fork();
  if (child < 0) Die("fork");
  if (child == 0) {
    if (!options.tty && dup2(out[1], STDOUT_FILENO) < 0) _exit(126);
    execvp(options.command[0], options.command);
    std::fprintf(stderr, "bench_measure: cannot run %s: %s\n", options.command[0], std::strerror(errno));
    _exit(127);
  }
  running_child = child;
  if (options.timeout) {
    struct sigaction action {};
    action.sa_handler = KillChild;
    sigaction(SIGALRM, &action, nullptr);
    alarm(options.timeout);
  }
  if (!options.tty) {
    close(out[1]);
    Drain(out[0], capture);
  }
  int wait_status = 0;
  rusage usage{};
  while (wait4(child, &wait_status, 0, &usage) < 0)
    if (errno != EINTR) Die("wait4");
  const double wall = Seconds() - start;

  const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  WriteReport(options, wall, usage.ru_maxrss, status);
  return 0;
}
