/*
 * Answers questions about paths, owners and users with POSIX calls, for showing to a person; a
 * failed lookup yields a number, an empty string or default facts instead of an error.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/host_facts.h"

namespace {

std::string UserName(uid_t uid) {
  struct passwd* entry = getpwuid(uid);
  return entry ? std::string(entry->pw_name) : std::to_string(uid);
}

bool HasDrive(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  // Clearing bit 0x20 makes a lower-case letter upper-case: 'c' (0x63) becomes 'C' (0x43).
  char letter = static_cast<char>(path[0] & ~0x20);
  return letter >= 'A' && letter <= 'Z';
}

}  // namespace

std::string ShownPath(std::string_view path) {
  std::string shown(path);
  if (HasDrive(path)) return shown;
  for (char& c : shown) {
    if (c == '\\') c = '/';
  }
  return shown;
}

std::string WorkingDirectory() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

HostFileFacts LookAtHostFile(const std::string& host_path) {
  HostFileFacts facts;
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return facts;
  facts.exists = true;
  facts.owner = UserName(st.st_uid);
  // A directory must also be entered for a file to be made in it.
  int wanted = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
  // AT_EACCESS checks with the effective user, the one ProcessUser names; plain access would use
  // the real one.
  facts.writable = faccessat(AT_FDCWD, host_path.c_str(), wanted, AT_EACCESS) == 0;
  return facts;
}

std::string ProcessUser() { return UserName(geteuid()); }

std::string SuperuserName() { return "root"; }
