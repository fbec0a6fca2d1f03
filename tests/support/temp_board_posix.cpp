#include <dirent.h>
#include <fcntl.h>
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

void MakeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
  mkdir(path.c_str(), 0755);
}

void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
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
};

StartedRun::StartedRun(std::unique_ptr<Host> host) : host_(std::move(host)) {}

TempBoard::TempBoard() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zandrel-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = buf.data();
}

TempBoard::~TempBoard() { RemoveTree(dir_); }

std::string TempBoard::Path(const std::string& relative) const { return dir_ + "/" + relative; }

bool TempBoard::Exists(const std::string& relative) const {
  struct stat st;
  return lstat(Path(relative).c_str(), &st) == 0;
}

void TempBoard::MakeDir(const std::string& relative) const { MakeDirs(Path(relative)); }

void TempBoard::SetReadOnly(const std::string& relative) const { chmod(Path(relative).c_str(), 0444); }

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
    kill(host_->pid, SIGKILL);
    Wait();
  }
}

void StartedRun::Feed(const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(host_->input, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
}

void StartedRun::CloseInput() {
  if (host_->input >= 0) close(host_->input);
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
  char buf[4096];
  ssize_t n;
  while ((n = read(host_->output, buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(host_->output);
  int status = 0;
  struct rusage usage = {};
  wait4(host_->pid, &status, 0, &usage);
  result.peak_rss_kb = usage.ru_maxrss;
  waited_ = true;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.raw_output = result.output;
  return result;
}

std::unique_ptr<StartedRun> TempBoard::Spawn(const std::vector<std::string>& argv,
                                             const std::vector<std::pair<std::string, std::string>>& env) const {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    setenv("ZANDREL_HOME", dir_.c_str(), 1);
    unsetenv("TERM");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  return std::make_unique<StartedRun>(
      std::make_unique<StartedRun::Host>(StartedRun::Host{pid, in_pipe[1], out_pipe[0]}));
}
