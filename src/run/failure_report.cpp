#include "run/failure_report.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure_places.h"
#include "platform/host_facts.h"
#include "platform/process.h"
#include "textutil/path_ops.h"

namespace {

// What the run was doing at a failure's place.
std::string Doing(uint32_t place) {
  const FailurePlace* known = FindFailurePlace(place);
  return known ? known->doing : "running";
}

std::string Verb(std::string_view operation) {
  if (operation == "stat" || operation == "identify") return "look at";
  if (operation == "resolve") return "follow";
  if (operation == "replace") return "rename over";
  if (operation == "sync") return "flush to disk";
  return std::string(operation);
}

// A path as the settings give it ("C:\BBS\FILES.BBS"), and where it led on
// this machine when that says more. A path without a drive is the host's own,
// and is written as the host writes paths, whatever the program added to it.
std::string Where(const Status& status) {
  std::string written = ShownPath(status.path());
  std::string host = ShownPath(status.host_path());
  if (host.empty()) return written;
  if (written.empty() || written == host) return host;
  return written + " (" + host + ")";
}

// The drive letter a DOS path starts with, or 0.
char DriveOf(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  char letter = static_cast<char>(path[0] & ~0x20);
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

// Where a relative path was looked for. The sysop tries a run from the
// board's directory, cron starts it in the home directory: the same path
// then names another file.
std::string RelativeHint(std::string_view path) {
  std::string cwd = WorkingDirectory();
  return ShownPath(path) + " is relative, so it was looked for from the working directory" +
         (cwd.empty() ? std::string() : ", here " + cwd) +
         " (cron starts a job in the home directory): give it as an absolute path";
}

// ZANDREL_HOME as set, and where a relative one was taken from.
std::string HomeText(std::string_view home) {
  if (!IsRelativePath(home)) return std::string(home);
  std::string cwd = WorkingDirectory();
  return std::string(home) + (cwd.empty() ? " (relative" : " (relative to the working directory " + cwd) +
         ": give it as an absolute path)";
}

// The board's own files (its lock, stamp and record) refused because
// another user's run made them, as a first run from root's crontab did
// before such a run made them the directory's: the command that gives them
// back.
std::string OwnedByAnother(const Status& status) {
  bool board_file =
      AreaOf(status.place()) == kPlaceLastRun || status.place() == kReadRecord || status.place() == kStoreRecord;
  if (status.code() != kAccessDenied || !board_file) return "";
  std::string host(status.host_path());
  HostFileFacts facts = LookAtHostFile(host);
  std::string user = ProcessUser();
  if (!facts.exists || facts.owner.empty() || user.empty() || facts.owner == user) return "";
  size_t slash = host.find_last_of("/\\");
  std::string directory = slash == std::string::npos ? "" : host.substr(0, slash + 1);
  std::string files;
  for (const char* name : {"zandrel.lck", "zdlast.run", "zdlast.pos"}) {
    HostFileFacts other = LookAtHostFile(directory + name);
    if (other.exists && other.owner != user) files += " " + ShownPath(directory + name);
  }
  return ShownPath(host) + " is " + facts.owner + "'s, made by a run as " + facts.owner + ", and this run is " + user +
         "'s: give the board's files to its user (as root: chown " + user + files + ")";
}

std::string Hint(const Status& status, Process& process) {
  std::string_view path = status.path();
  if (char letter = DriveOf(path); letter && status.code() == kPathNotFound) {
    std::string variable = std::string("ZANDREL_DRIVE_") + letter;
    const char* root = process.GetEnv(variable.c_str());
    if (!root || !*root) {
      return "drive " + std::string(1, letter) + ": is not mapped here: set " + variable +
             " to the host directory that holds it (cron passes only the variables its line sets)";
    }
    if (status.reason().find("not a directory") != std::string_view::npos) {
      return variable + " is " + root + ", which is not a directory: set it to the directory that holds drive " +
             std::string(1, letter) + ":";
    }
    return "";
  }
  if (status.place() == kOpenSettings && (status.code() == kFileNotFound || status.code() == kPathNotFound)) {
    std::string host(status.host_path());
    size_t slash = host.rfind('/');
    std::string directory = slash == std::string::npos ? "the current directory" : host.substr(0, slash + 1);
    const char* home = process.GetEnv("ZANDREL_HOME");
    if (home && *home && status.code() == kPathNotFound) {
      return "ZANDREL_HOME is " + HomeText(home) + ", which is not a directory: set it to the board's directory";
    }
    if (home && *home) {
      return "ZANDREL.CFG is looked for in ZANDREL_HOME, here " + HomeText(home) +
             ": set ZANDREL_HOME to the board's directory, or put ZANDREL.CFG there";
    }
    return "ZANDREL.CFG is looked for in ZANDREL_HOME, which is not set, and then beside the program, in " + directory +
           ": set ZANDREL_HOME to the board's directory";
  }
  if (std::string owned = OwnedByAnother(status); !owned.empty()) return owned;
  if (status.place() == kLockList && status.reason().find("held it locked for") != std::string_view::npos) {
    return "the send that waited for it was not counted and is left for the next run, which counts it once the "
           "program that holds the list lets go (if it hung, end it)";
  }
  // Not found, or a directory on the way not found: a loop of links is found.
  bool not_found = status.code() == kFileNotFound || (status.code() == kPathNotFound && status.host_path().empty());
  if (not_found && IsRelativePath(path)) return RelativeHint(path);
  return "";
}

}  // namespace

std::vector<std::string> ExplainFailure(const Status& status, Process& process) {
  if (status.ok() || status.IsBreak()) return {};
  std::string text = "zandrel: " + Doing(status.place());
  std::string where = Where(status);
  if (!status.operation().empty()) {
    text += ": cannot " + Verb(status.operation()) + (where.empty() ? "" : " " + where);
  } else if (!where.empty()) {
    text += ": " + where;
  }
  if (!status.reason().empty()) text += ": " + std::string(status.reason());
  std::vector<std::string> lines{text};
  if (std::string hint = Hint(status, process); !hint.empty()) lines.push_back("zandrel: " + hint);
  return lines;
}
