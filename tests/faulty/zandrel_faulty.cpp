// zandrel_faulty: the program with a fault plan read from the environment, for
// the end-to-end tests that need a whole process: one that dies at a chosen
// file operation, or is signalled there. Failures and changes made under a run
// that goes on are tested in process (support/fault_file_system.h). Built
// with the tests only; never installed.
//
// ZANDREL_FAULT holds rules separated by ';'. A rule is
//     N:ACTION               acts at the Nth file operation of the run, or
//     OP:PATHPART:N:ACTION   at the Nth operation named OP ("*" for any) whose
//                            path contains PATHPART (empty for any).
// ACTION is "kill" (the process kills itself with SIGKILL before the
// operation), "signal=N" (it sends itself signal N, and the operation goes
// ahead; on Windows SIGINT is a Ctrl-Break and SIGTERM ends it as killed) or a
// DOS error number (the operation fails with it and is skipped). On POSIX a
// hostile user of the board, ZANDREL_ATTACKER (a user id), may act instead:
//     link=TARGET            puts a symbolic link to TARGET in the place of the
//                            operation's file,
//     dirlink=TARGET         one in the place of its directory (of the
//                            directory itself, for "hold"), moving it to
//                            NAME.planted,
//     exchange=A,B and rename=FROM,TO   as the system calls do.
// With ZANDREL_TRACE set, the run's operations are listed on standard error
// at its end, one "trace: OPERATION PATH" line each.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#endif

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/env.h"
#include "run/run_sequence.h"
#include "support/fault_file_system.h"
#include "test_host.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

[[noreturn]] void BadPlan(const std::string& rule) {
  std::string message = "zandrel_faulty: cannot read fault rule \"" + rule + "\"\n";
  (void)!write(STDERR_FILENO, message.data(), message.size());
  _exit(120);
}

DriveMap DrivesFromEnvironment() {
  DriveMap drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("ZANDREL_DRIVE_") + letter;
    if (const char* root = getenv(name.c_str())) drives.root[letter - 'A'] = root;
  }
  return drives;
}

#if !defined(_WIN32)
// The host path an operation names.
std::string HostPathOf(const FileOperation& op) {
  std::string host;
  ResolveDosPath(DrivesFromEnvironment(), op.path, host);
  if (!host.empty() && host.back() == '/') host.pop_back();
  return host;
}

// Runs `act` as the attacking user, in a child process of its own, so that
// it has exactly that user's powers.
void AsAttacker(const std::function<void()>& act) {
  const char* who = getenv("ZANDREL_ATTACKER");
  pid_t child = fork();
  if (child == 0) {
    if (who && *who) {
      uid_t uid = static_cast<uid_t>(atol(who));
      if (setgid(uid) != 0 || setuid(uid) != 0) _exit(121);
    }
    act();
    _exit(0);
  }
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
}

// What a hostile user of the board does, for an action naming it; null for
// any other.
FaultFileSystem::Action HostileAction(const std::string& action) {
  if (action.rfind("link=", 0) == 0) {
    std::string target = action.substr(5);
    return [target](const FileOperation& op) {
      std::string path = HostPathOf(op);
      AsAttacker([&] {
        std::string planted = path + ".planted";
        unlink(planted.c_str());
        if (symlink(target.c_str(), planted.c_str()) == 0) rename(planted.c_str(), path.c_str());
      });
      return 0;
    };
  }
  if (action.rfind("dirlink=", 0) == 0) {
    std::string target = action.substr(8);
    return [target](const FileOperation& op) {
      std::string path = HostPathOf(op);
      std::string directory = op.name == "hold" ? path : path.substr(0, path.rfind('/'));
      AsAttacker([&] {
        std::string planted = directory + ".planted";
        unlink(planted.c_str());
        if (symlink(target.c_str(), planted.c_str()) == 0) {
          syscall(SYS_renameat2, AT_FDCWD, planted.c_str(), AT_FDCWD, directory.c_str(), RENAME_EXCHANGE);
        }
      });
      return 0;
    };
  }
  if (action.rfind("exchange=", 0) == 0) {
    std::string paths = action.substr(9);
    std::string a = paths.substr(0, paths.find(',')), b = paths.substr(paths.find(',') + 1);
    return [a, b](const FileOperation&) {
      AsAttacker([&] { syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE); });
      return 0;
    };
  }
  if (action.rfind("rename=", 0) == 0) {
    std::string paths = action.substr(7);
    std::string from = paths.substr(0, paths.find(',')), to = paths.substr(paths.find(',') + 1);
    return [from, to](const FileOperation&) {
      AsAttacker([&] { rename(from.c_str(), to.c_str()); });
      return 0;
    };
  }
  return nullptr;
}
#else
// Symbolic links and users to act as are POSIX's.
FaultFileSystem::Action HostileAction(const std::string&) { return nullptr; }
#endif

FaultFileSystem::Action ActionFor(const std::string& action) {
  if (FaultFileSystem::Action hostile = HostileAction(action)) return hostile;
  if (action == "kill") {
    return [](const FileOperation&) {
      kill(getpid(), SIGKILL);
      pause();
      return 0;
    };
  }
  if (action.rfind("signal=", 0) == 0) {
    int number = atoi(action.c_str() + 7);
    return [number](const FileOperation&) {
      kill(getpid(), number);
      return 0;
    };
  }
  int code = atoi(action.c_str());
  return [code](const FileOperation&) { return code; };
}

// The action may itself hold ':' (a path), so the fields are taken from the front.
void AddRule(FaultFileSystem& faults, const std::string& text) {
  std::vector<std::string> parts = Split(text, ':');
  std::string operation = "*", path_part;
  long nth = 0;
  size_t action_from;
  if (parts.size() >= 4 && !parts[2].empty() && strspn(parts[2].c_str(), "0123456789") == parts[2].size()) {
    operation = parts[0];
    path_part = parts[1];
    nth = atol(parts[2].c_str());
    action_from = 3;
  } else if (parts.size() >= 2) {
    nth = atol(parts[0].c_str());
    action_from = 1;
  } else {
    BadPlan(text);
  }
  std::string action;
  for (size_t i = action_from; i < parts.size(); ++i) {
    if (i > action_from) action += ':';
    action += parts[i];
  }
  if (nth <= 0 || action.empty()) BadPlan(text);
  faults.At(operation, path_part, nth, ActionFor(action));
}

}  // namespace

int main(int, char** argv) {
  std::unique_ptr<Process> process = NewHostProcess(argv[0]);
  std::unique_ptr<FileSystem> host_files = NewHostFileSystem(DrivesFromEnvironment());
  FaultFileSystem faults(*host_files);
  if (const char* plan = getenv("ZANDREL_FAULT")) {
    for (const std::string& text : Split(plan, ';')) {
      if (!text.empty()) AddRule(faults, text);
    }
  }
  std::unique_ptr<Clock> clock = NewHostClock();
  std::unique_ptr<Terminal> terminal = NewHostTerminal();
  Env env{faults, *clock, *process, *terminal};
  int status = RunZandrel(env);
  // The operations the run asked for, for a test that acts at each in turn.
  if (const char* trace = getenv("ZANDREL_TRACE"); trace && *trace) {
    std::string lines;
    for (const FileOperation& op : faults.trace()) lines += "trace: " + op.name + " " + op.path + "\n";
    (void)!write(STDERR_FILENO, lines.data(), lines.size());
  }
  return status;
}
