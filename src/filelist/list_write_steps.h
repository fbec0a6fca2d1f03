// The steps of writing raised lines into a list, as a failure's place names
// them ("0005:0010" is the lock).
#ifndef ZANDREL_FILELIST_LIST_WRITE_STEPS_H_
#define ZANDREL_FILELIST_LIST_WRITE_STEPS_H_

#include <cstdint>

#include "base/status.h"

enum ListWriteStep : uint16_t {
  kFindList = 1,  // the file a linked list is kept in
  kCreateBackup,
  kOpenList,        // to find a line again that moved
  kReadCopied,      // the list, read to be copied
  kWriteCopied,     // what is copied, written to files.bak
  kReadRaisedLine,  // does it stand where it was found?
  kWriteRaisedLine,
  kSyncBackup = 0x0B,
  kCloseBackup,
  kCheckList = 0x0E,  // has it changed since it was read?
  kReplaceList,
  kLockList,
  kCheckBackup,  // is files.bak safe to write?
  kWriteAppended,
  kListKeptChanging = 0x14,
  kSyncList,       // a list raised where it stands, flushed to disk
  kSyncDirectory,  // the directory of a list copied over, made durable
};

// The place of a failure in writing a list.
inline Status ListWriteFailed(const Status& s, ListWriteStep step) { return s.At(FailPlace(kPlaceListRewrite, step)); }

#endif  // ZANDREL_FILELIST_LIST_WRITE_STEPS_H_
