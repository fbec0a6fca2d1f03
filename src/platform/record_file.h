// Small files of the program's own, replaced whole: the last-run stamp's
// 6-byte record and the progress record.
#ifndef ZANDREL_PLATFORM_RECORD_FILE_H_
#define ZANDREL_PLATFORM_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/short_text.h"
#include "base/status.h"
#include "platform/file_system.h"

inline constexpr size_t kRecordSize = 6;

// Opens the file with read and write access (5 for a read-only file) and
// reads its first record; 100 when the file is shorter than one record.
Status ReadFirstRecord(FileSystem& files, PathArg path, uint8_t (&record)[kRecordSize]);

// Replaces the file with one holding just `record`, as ReplaceContents does
// through ScratchNameFor(files, path).
Status ReplaceWithRecord(FileSystem& files, const std::string& path, const uint8_t (&record)[kRecordSize]);

// Replaces `path` with `bytes`: written to `scratch` beside it (made new; one
// a dead run left behind is cleared first), flushed to disk, renamed over
// `path` and, with `sync_directory`, made durable with its directory. A
// failure or a power cut at any point leaves the old contents or the new,
// whole, and a failure leaves no scratch file. The new file keeps the owner,
// group and mode of the old one where the host allows.
Status ReplaceContents(FileSystem& files, PathArg path, PathArg scratch, std::string_view bytes,
                       bool sync_directory = true);

// Reads a whole file of at most `limit` bytes; a longer one fails (100).
Status ReadContents(FileSystem& files, PathArg path, size_t limit, std::string& bytes);

// Clears a scratch file a dead run left under `path`. A symbolic link or a
// directory there is refused (5), never followed or removed.
Status ClearStaleScratch(FileSystem& files, PathArg path);

// The scratch copy of `path` this run writes, beside it: "C:\BBS\zdlast.run"
// gives "C:\BBS\zdlast.run.TAG", TAG being the file system's ScratchTag(), so
// that no other run, even one that wrongly runs beside this one, writes the
// same scratch file.
std::string ScratchNameFor(FileSystem& files, std::string_view path);

// Clears the scratch copies of `path` that dead runs left: they have the
// form ScratchNameFor gives, with any tag. Call it while holding the board's
// lock, under which no other run writes one.
Status ClearDeadRunsScratch(FileSystem& files, std::string_view path);

#endif  // ZANDREL_PLATFORM_RECORD_FILE_H_
