#include "platform/dos_path.h"

#include <dirent.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>

#include "platform/files.h"

namespace dos {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// DOS names are case-blind: a board kept under an emulator may hold FILES.BBS
// where the settings say files.bbs.
bool FindCaseBlind(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool hit = false;
  while (struct dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      hit = true;
      break;
    }
  }
  closedir(d);
  return hit;
}

}  // namespace

int ResolvePath(std::string_view dos_path, std::string& host_path, struct stat* facts, bool* have_facts) {
  if (have_facts) *have_facts = false;
  std::string path(dos_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string resolved;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    char letter = static_cast<char>(path[0] & ~0x20);
    std::string variable = std::string("ZANDREL_DRIVE_") + letter;
    const char* root = getenv(variable.c_str());
    if (!root || !*root) return kPathNotFound;
    resolved = root;
    // "C:FILES.BBS" is relative to the drive's current directory, which is its root here.
    if (resolved.back() != '/') resolved += '/';
    pos = 2;
    while (pos < path.size() && path[pos] == '/') ++pos;
  } else if (!path.empty() && path[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  // Most paths name an existing file exactly as written: one system call
  // then settles it, and only the others are matched component by component.
  std::string exact = resolved + path.substr(pos);
  struct stat st;
  if (stat(exact.c_str(), &st) == 0) {
    host_path = exact;
    if (facts) *facts = st;
    if (have_facts) *have_facts = true;
    return kOk;
  }
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    bool last = slash == std::string::npos;
    std::string name = path.substr(pos, last ? std::string::npos : slash - pos);
    if (!name.empty()) {
      std::string candidate = resolved + name;
      std::string found;
      if (!Exists(candidate) && name != "." && name != ".." && FindCaseBlind(resolved, name, found)) {
        candidate = resolved + found;
      }
      resolved = candidate;
      if (!last) {
        if (!IsDirectory(resolved)) return kPathNotFound;
        resolved += '/';
      }
    }
    if (last) break;
    pos = slash + 1;
  }
  host_path = resolved;
  return kOk;
}

std::string ToDosForm(std::string_view host_path) {
  std::string result(host_path);
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

}  // namespace dos
