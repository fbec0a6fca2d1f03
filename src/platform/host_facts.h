// What messages and the settings check tell a person of the host itself:
// paths written as the host writes them, where a relative path is taken
// from, who owns a file and whether this process may write it, and who the
// process runs as. The run never decides anything by these: the file system
// alone says what an operation does.
#ifndef ZANDREL_PLATFORM_HOST_FACTS_H_
#define ZANDREL_PLATFORM_HOST_FACTS_H_

#include <string>
#include <string_view>

// `path` as this host writes paths, for a person to read or paste. On POSIX
// a path without a drive letter is the host's own, however the program made
// it ("\srv\bbs\zandrel.lck" from the program's directory, "AREA\files.bbs"
// from an area and the list's name): it is written with '/'. A path with a
// drive letter is a DOS path of the board's, shown as the settings write it.
// On Windows every path is the host's: the long form's "\\?\" is left off.
std::string ShownPath(std::string_view path);

// The working directory, where a relative path is taken from; empty when the
// host does not say.
std::string WorkingDirectory();

// Who owns a file or directory, and whether this process may write it.
struct HostFileFacts {
  bool exists = false;
  std::string owner;      // the owning user's name (or number); empty when the host does not say
  bool writable = false;  // a file: may be written; a directory: files may be made and renamed in it
};
HostFileFacts LookAtHostFile(const std::string& host_path);

// The user this process runs as.
std::string ProcessUser();
// The superuser's name where the host has one that may run the program for
// any user ("root"); empty on hosts without one.
std::string SuperuserName();

#endif  // ZANDREL_PLATFORM_HOST_FACTS_H_
