// DOS path names mapped onto the host's file system.
#ifndef ZANDREL_PLATFORM_DOS_PATH_H_
#define ZANDREL_PLATFORM_DOS_PATH_H_

#include <string>
#include <string_view>

struct stat;

namespace dos {

// Maps a DOS path to a host path: '\' becomes '/', a leading "X:" is replaced
// by the directory in ZANDREL_DRIVE_X, and each component that does not exist
// with its exact case is matched case-blind in its directory (the first match
// in directory order wins). A component with no match keeps its case, so a file
// created new is named as given. Returns 0, or 3 when the drive is not mapped
// or a directory on the way is missing.
//
// When the path names an existing file exactly as written, one system call
// settles it; `facts`, if given, then receives that file's status (links
// followed) and `have_facts` is set, so the caller need not ask again.
int ResolvePath(std::string_view dos_path, std::string& host_path, struct stat* facts = nullptr,
                bool* have_facts = nullptr);

// The host path in DOS form: '/' becomes '\'.
std::string ToDosForm(std::string_view host_path);

}  // namespace dos

#endif  // ZANDREL_PLATFORM_DOS_PATH_H_
