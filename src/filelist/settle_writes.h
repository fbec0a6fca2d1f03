// Finishing the batch a run was writing when it stopped (a kill, a power cut,
// a failure), as its journal names it.
#ifndef ZANDREL_FILELIST_SETTLE_WRITES_H_
#define ZANDREL_FILELIST_SETTLE_WRITES_H_

#include <vector>

#include "base/count_events.h"
#include "base/short_text.h"
#include "base/status.h"
#include "filelist/write_journal.h"
#include "platform/file_system.h"
#include "settings/progress_record.h"

// Makes every write of `writes` stand in its list, once. Each list is locked
// (waiting for a node that holds it) and its lines compared with what the
// journal says:
// - a line that holds its new bytes is left as it is;
// - one that holds its old bytes, or a mix of old and new that a write cut
//   short by a power cut leaves, is written again; a list copied through
//   files.bak is copied again when it still holds all its old lines;
// - one that holds neither was changed since by someone else: it is found
//   by its name, and raised by what its counter still lacks (said through
//   `events`).
// The writes still to be made are journaled (`journal`) before they are
// made, as any batch's are. A failure to read or write is returned: nothing
// is guessed.
Status SettleWrites(FileSystem& files, const ShortText& counter_template, const std::vector<ListWrite>& writes,
                    WriteJournal& journal, CountEvents& events);

#endif  // ZANDREL_FILELIST_SETTLE_WRITES_H_
