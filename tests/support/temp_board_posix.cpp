/*
 * Runs programs in a temporary board through POSIX calls. Spawn forks a child whose standard
 * streams are three pipes and hands the parent's ends, with the process id, to a StartedRun. Feed,
 * CloseInput and Signal act on those, and Wait closes the input, drains both outputs and reaps the
 * child. The flag waited_ tells the destructor whether a run still has to be killed and reaped.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "support/temp_board.h"

namespace {

// The search starts at 1 so that the leading slash of an absolute path gives no empty name:
// "/a/b/c" makes "/a", "/a/b", then "/a/b/c". Results are ignored, since mkdir fails on
// directories that already exist.
void MakeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
  mkdir(path.c_str(), 0755);
}

void RemoveTree(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to a directory is unlinked itself and its target
  // outside the board keeps its files.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // A directory that a test made read-only could not be emptied, so its mode is restored first.
    chmod(path.c_str(), 0755);
    if (DIR* d = opendir(path.c_str())) {
      while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) RemoveTree(path + "/" + e->d_name);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

struct StartedRun::Host {
  pid_t pid;
  int input;
  int output;
  int error;
};

StartedRun::StartedRun(std::unique_ptr<Host> host) : host_(std::move(host)) {}

namespace {

// Boards live in memory when they can: what the tests check of durability
// they check through their own model of the disk, and a real disk's flushes
// would only make the sweeps of every file operation slow.
std::string BoardsDirectory() {
  const char* tmp = getenv("TMPDIR");
  if (tmp && *tmp) return tmp;
  if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return "/tmp";
}

}  // namespace

TempBoard::TempBoard() {
  std::string pattern = BoardsDirectory() + "/zandrel-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable copy ending in NUL.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = buf.data();
}

TempBoard::~TempBoard() { RemoveTree(dir_); }

std::string TempBoard::Path(const std::string& relative) const { return dir_ + "/" + relative; }

bool TempBoard::Exists(const std::string& relative) const {
  struct stat st;
  // With lstat a symbolic link exists even when its target does not.
  return lstat(Path(relative).c_str(), &st) == 0;
}

void TempBoard::MakeDir(const std::string& relative) const { MakeDirs(Path(relative)); }

void TempBoard::SetReadOnly(const std::string& relative) const { chmod(Path(relative).c_str(), 0444); }

void TempBoard::SetWritable(const std::string& relative) const { chmod(Path(relative).c_str(), 0644); }

std::vector<std::string> TempBoard::List(const std::string& relative) const {
  std::vector<std::string> names;
  if (DIR* d = opendir(Path(relative).c_str())) {
    while (struct dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

StartedRun::~StartedRun() {
  if (!waited_) {
    // Killed first, because Wait blocks until both outputs end and the child exits.
    kill(host_->pid, SIGKILL);
    Wait();
  }
}

void StartedRun::Feed(const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped; an error
    // ends it silently.
    ssize_t n = write(host_->input, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
}

void StartedRun::CloseInput() {
  if (host_->input >= 0) close(host_->input);
  // -1 marks the input as closed, so the call from Wait after an earlier CloseInput does nothing.
  host_->input = -1;
}

void StartedRun::WaitUntilInputRead() {
  for (;;) {
    int unread = 0;
    // On Linux either end of a pipe tells how many bytes wait in it.
    if (ioctl(host_->input, FIONREAD, &unread) != 0 || unread == 0) return;
    usleep(2000);
  }
}

void StartedRun::Signal(int signal_number) { kill(host_->pid, signal_number); }

RunResult StartedRun::Wait() {
  CloseInput();
  RunResult result;
  // Both streams at once: a program that fills one pipe while the test waits
  // on the other would never finish.
  struct pollfd streams[2] = {{host_->output, POLLIN, 0}, {host_->error, POLLIN, 0}};
  std::string* into[2] = {&result.output, &result.error};
  for (int open_streams = 2; open_streams > 0;) {
    if (poll(streams, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe also sets revents; read then returns 0 and the stream is retired. poll skips
      // entries whose fd is -1.
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(streams[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(streams[i].fd);
        streams[i].fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  struct rusage usage = {};
  // wait4 both reaps the child and reports the resources of that one child.
  wait4(host_->pid, &status, 0, &usage);
  result.peak_rss_kb = usage.ru_maxrss;
  waited_ = true;
  // A run ended by SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.raw_output = result.output;
  return result;
}

std::unique_ptr<StartedRun> TempBoard::Spawn(const std::vector<std::string>& argv,
                                             const std::vector<std::pair<std::string, std::string>>& env) const {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    close(err_pipe[1]);
    // The originals go once they are duplicated: a child still holding the write end of its own
    // input would never see that input end.
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    setenv("ZANDREL_HOME", dir_.c_str(), 1);
    unsetenv("TERM");
    // Applied last, so `env` can replace ZANDREL_HOME or bring TERM back.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit keeps the child from running the test program's exit
    // handlers.
    _exit(127);
  }
  // The parent drops the child's ends; while it held the write ends, the reads in Wait would never
  // reach the end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  return std::make_unique<StartedRun>(
      std::make_unique<StartedRun::Host>(StartedRun::Host{pid, in_pipe[1], out_pipe[0], err_pipe[0]}));
}
