// DOS path names mapped onto the host's file system, for the host's own file
// layer and its tests.
#ifndef ZANDREL_PLATFORM_DOS_PATH_H_
#define ZANDREL_PLATFORM_DOS_PATH_H_

#include <string>
#include <string_view>

#include "platform/file_system.h"

// Maps a DOS path to a host path: '\' becomes '/', a leading "X:" is replaced
// by the drive's directory in `drives`, and each component that does not
// exist with its exact case is matched case-blind in its directory (the first
// match in directory order wins). A component with no match keeps its case,
// so a file created new is named as given. Returns 0, or 3 when the drive is
// not mapped or a directory on the way is missing.
//
// On Windows drive letters and case-blind names are the system's own: only
// a mapped drive is replaced ('/' becomes '\'), never in the host's own long
// form ("\\?\C:\..."), and the result, in UTF-8, is always 0.
int ResolveDosPath(const DriveMap& drives, std::string_view dos_path, std::string& host_path);

// A host path in DOS form: '/' becomes '\'.
std::string HostPathToDos(std::string_view host_path);

#endif  // ZANDREL_PLATFORM_DOS_PATH_H_
