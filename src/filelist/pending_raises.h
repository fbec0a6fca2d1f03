// The raises a progress record lists as pending: which of them reached their
// lists before the run that made them stopped.
#ifndef ZANDREL_FILELIST_PENDING_RAISES_H_
#define ZANDREL_FILELIST_PENDING_RAISES_H_

#include <cstdint>
#include <set>

#include "base/settings_record.h"
#include "base/status.h"
#include "settings/progress_record.h"

class FileSystem;

// Adds to `done` the log offsets of the record's pending raises that are in
// their lists. A list holding the identity one of its replaces gave it has
// that replace's raises and every earlier one's; one holding the identity it
// had before the first has none; for a list another writer has changed
// since, the counter of the raised line tells.
Status ResolvePendingRaises(FileSystem& files, const SettingsRecord& settings, const ProgressRecord& record,
                            std::set<uint64_t>& done);

#endif  // ZANDREL_FILELIST_PENDING_RAISES_H_
