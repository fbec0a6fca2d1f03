/*
 * Finds the user other than the superuser who owns the board, by asking the file system first
 * about the program's directory and then about the settings file; the first such owner is taken.
 */
#include "run/board_owner.h"

#include "settings/settings.h"
#include "textutil/path_ops.h"

Status FindBoardOwner(FileSystem& files, std::string_view program_path, BoardOwner& owner) {
  owner = BoardOwner();
  std::string directory = ProgramDirectory(program_path);
  const std::string candidates[] = {PathIn(directory, "."), SettingsPath(program_path)};
  for (const std::string& path : candidates) {
    FileFacts facts;
    Status looked = files.LookAt(path, &facts);
    // What is not there owns nothing: reading the settings says why.
    if (looked.code() == kFileNotFound || looked.code() == kPathNotFound) continue;
    if (!looked.ok()) return looked;
    // Owner 0 is the superuser. When both paths give 0, the loop runs out and owner.other stays
    // false.
    if (!facts.exists || !facts.owned || facts.owner == 0) continue;
    owner.other = true;
    owner.user = facts.owner;
    owner.group = facts.group;
    owner.owned = path == candidates[0] ? (directory.empty() ? std::string(".") : directory) : path;
    return Status();
  }
  return Status();
}
