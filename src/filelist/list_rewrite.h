// Writing a file list back with one line raised.
#ifndef ZANDREL_FILELIST_LIST_REWRITE_H_
#define ZANDREL_FILELIST_LIST_REWRITE_H_

#include <cstdint>

#include "base/short_text.h"
#include "base/status.h"

struct BumpedLine;
class FileSystem;
struct FileIdentity;

// Replaces line `line_number` (counted from 1) of `area` + "files.bbs" with
// `bumped`, followed by whatever stood after the old line's first 255
// characters. Every other line is copied whole, however long; every line ends
// in CR LF; a Ctrl-Z and what follows it are dropped.
//
// The new list is written to `area` + "files.bak", flushed to disk and renamed
// over files.bbs in one step, so the area never lacks a list and files.bbs
// keeps its on-disk name. When files.bbs is a symbolic link, the file it leads
// to is replaced instead, through a files.bak beside that file, and the link
// stays as it is. A failed file operation leaves files.bbs as it was: a
// read-only list fails with 5 and leaves files.bak complete, and a symbolic
// link under the name files.bak fails with 5 without being followed.
//
// `read_as` is the identity files.bbs had when `line_number` was found in it.
// When the list has changed since (an upload added on another node), nothing
// is replaced and `replaced` is false: the caller must find the line again.
Status RewriteList(FileSystem& files, const ShortText& area, uint32_t line_number, const BumpedLine& bumped,
                   const FileIdentity& read_as, bool& replaced);

#endif  // ZANDREL_FILELIST_LIST_REWRITE_H_
