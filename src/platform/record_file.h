// Files of fixed 6-byte records, as the last-run stamp is kept.
#ifndef ZANDREL_PLATFORM_RECORD_FILE_H_
#define ZANDREL_PLATFORM_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>

#include "base/short_text.h"
#include "base/status.h"
#include "platform/file_system.h"

inline constexpr size_t kRecordSize = 6;

// Opens the file with read and write access (5 for a read-only file) and
// reads its first record; 100 when the file is shorter than one record.
Status ReadFirstRecord(FileSystem& files, const ShortText& path, uint8_t (&record)[kRecordSize]);

// Replaces the file with one holding just `record`: written beside it under a
// scratch name, flushed to disk and renamed over it, so a failure at any point
// leaves the previous contents whole and no scratch file behind.
Status ReplaceWithRecord(FileSystem& files, const ShortText& path, const uint8_t (&record)[kRecordSize]);

// "C:\BBS\zdlast.run" gives "C:\BBS\zdlast.$$$": the DOS way of naming a
// scratch copy.
ShortText ScratchNameFor(const ShortText& path);

#endif  // ZANDREL_PLATFORM_RECORD_FILE_H_
