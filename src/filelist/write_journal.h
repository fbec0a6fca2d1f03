// Where a batch's raises are kept while they are written: a run stopped at
// any instant must leave enough to tell which raised lines stand in their
// lists, and to finish the others.
#ifndef ZANDREL_FILELIST_WRITE_JOURNAL_H_
#define ZANDREL_FILELIST_WRITE_JOURNAL_H_

#include <vector>

#include "base/status.h"
#include "settings/progress_record.h"

class WriteJournal {
 public:
  virtual ~WriteJournal() = default;
  // Stores `writes` durably. Called before any byte of them reaches a list,
  // and again whenever the writes change before they are all made.
  virtual Status BeforeWrites(const std::vector<ListWrite>& writes) = 0;
  // Every write stands in its list, flushed to disk (and a copied list's
  // directory synced): the writes may be forgotten.
  virtual Status AfterWrites() = 0;
};

#endif  // ZANDREL_FILELIST_WRITE_JOURNAL_H_
