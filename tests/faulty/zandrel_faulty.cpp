// zandrel_faulty: the program with a fault plan read from the environment, for
// the end-to-end tests that must see a file operation fail, a list change under
// the run, or the process die at a chosen moment. Built with the tests only;
// never installed.
//
// ZANDREL_FAULT holds rules separated by ';'. A rule is
//     N:ACTION               acts at the Nth file operation of the run, or
//     OP:PATHPART:N:ACTION   at the Nth operation named OP ("*" for any) whose
//                            host path contains PATHPART (empty for any).
// ACTION is a DOS error number (the operation fails with it and is skipped),
// "kill" (the process kills itself with SIGKILL before the operation),
// "append=HOSTPATH" (the text in ZANDREL_FAULT_TEXT is appended to HOSTPATH,
// and the operation then goes ahead) or "write=HOSTPATH" (HOSTPATH is written
// over in place with that text, and the operation goes ahead): another node
// changing a list under the run.
//
// ZANDREL_FAULT_TRACE names a file to which every operation is appended as
// "OP<TAB>HOSTPATH" before it runs, so a test can count and pick the
// operations of a run.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fault_seam.h"
#include "run/run_sequence.h"

namespace {

struct Rule {
  std::string operation;  // "*" for any
  std::string path_part;
  long nth = 0;
  std::string action;
  long seen = 0;
};

std::vector<Rule> rules;
std::string trace_path;

void AddToFile(const std::string& path, const std::string& bytes, int mode = O_APPEND) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0666);
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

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

// The action may itself hold ':' (a path), so the fields are taken from the front.
Rule ParseRule(const std::string& text) {
  Rule rule;
  std::vector<std::string> parts = Split(text, ':');
  size_t action_from;
  if (parts.size() >= 4 && !parts[2].empty() && strspn(parts[2].c_str(), "0123456789") == parts[2].size()) {
    rule.operation = parts[0];
    rule.path_part = parts[1];
    rule.nth = atol(parts[2].c_str());
    action_from = 3;
  } else if (parts.size() >= 2) {
    rule.operation = "*";
    rule.nth = atol(parts[0].c_str());
    action_from = 1;
  } else {
    BadPlan(text);
  }
  for (size_t i = action_from; i < parts.size(); ++i) {
    if (i > action_from) rule.action += ':';
    rule.action += parts[i];
  }
  if (rule.nth <= 0 || rule.action.empty()) BadPlan(text);
  return rule;
}

int Act(const Rule& rule) {
  if (rule.action == "kill") {
    kill(getpid(), SIGKILL);
    pause();
  }
  const char* text = getenv("ZANDREL_FAULT_TEXT");
  if (rule.action.rfind("append=", 0) == 0) {
    AddToFile(rule.action.substr(7), text ? text : "");
    return 0;
  }
  if (rule.action.rfind("write=", 0) == 0) {
    AddToFile(rule.action.substr(6), text ? text : "", O_TRUNC);
    return 0;
  }
  return atoi(rule.action.c_str());
}

int OnFileOperation(const char* operation, const char* host_path) {
  if (!trace_path.empty()) AddToFile(trace_path, std::string(operation) + "\t" + host_path + "\n");
  int result = 0;
  for (Rule& rule : rules) {
    if (rule.operation != "*" && rule.operation != operation) continue;
    if (!rule.path_part.empty() && !strstr(host_path, rule.path_part.c_str())) continue;
    if (++rule.seen == rule.nth) {
      int acted = Act(rule);
      if (result == 0) result = acted;
    }
  }
  return result;
}

}  // namespace

int main() {
  if (const char* plan = getenv("ZANDREL_FAULT")) {
    for (const std::string& text : Split(plan, ';')) {
      if (!text.empty()) rules.push_back(ParseRule(text));
    }
  }
  if (const char* trace = getenv("ZANDREL_FAULT_TRACE")) trace_path = trace;
  dos::SetFaultHook(OnFileOperation);
  return RunZandrel();
}
