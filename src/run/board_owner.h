// Who a run started with the superuser's powers runs as: the board's own
// user, so that such a run can do exactly what that user's own run could.
#ifndef ZANDREL_RUN_BOARD_OWNER_H_
#define ZANDREL_RUN_BOARD_OWNER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"
#include "platform/file_system.h"

struct BoardOwner {
  // Another user than the superuser owns the board: the run becomes them.
  bool other = false;
  uint64_t user = 0;
  uint64_t group = 0;
  std::string owned;  // the path whose owner that is, as the program has it
};

// The board belongs to the owner of the program's directory (ZANDREL_HOME,
// where the settings, the stamp and the record are kept) when that is not
// the superuser, who can change every file there; else to the owner of
// ZANDREL.CFG when that is not the superuser, who decides what the run reads
// and writes. Either can make the run write where they choose, so the run
// takes no more powers than theirs. When both are the superuser's, the board
// is the superuser's own.
Status FindBoardOwner(FileSystem& files, std::string_view program_path, BoardOwner& owner);

#endif  // ZANDREL_RUN_BOARD_OWNER_H_
