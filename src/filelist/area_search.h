// Looking a sent file up in the board's file areas, in the order of the area
// list (FLSEARCH), and raising its counter in the first list that lists it.
#ifndef ZANDREL_FILELIST_AREA_SEARCH_H_
#define ZANDREL_FILELIST_AREA_SEARCH_H_

#include "base/line_sink.h"
#include "base/run_state.h"
#include "base/short_text.h"
#include "base/status.h"

class FileSystem;

// Counts one sent file. `name` is a cleaned name ("FOO.ZIP"). TargetCount rises
// on every call. The first line, in the first area whose files.bbs has one,
// whose first word upper-cased equals `name` has its counter raised: the new
// line is shown on `console` (a blank and its first 70 characters), the list
// is rewritten and HitCount rises. Later lines and later areas are left alone.
//
// An area is passed over when its files.bbs is missing or not a plain file. An
// empty FLSEARCH names no areas. When the found line's counter cannot be
// raised (see BumpCounter) the lookup ends there with nothing changed or shown.
// A failed file operation ends the lookup with its status.
Status RecordDownload(RunState& run, FileSystem& files, LineSink& console, const ShortText& name);

#endif  // ZANDREL_FILELIST_AREA_SEARCH_H_
