// A journal for tests: keeps every batch it is given, and lets a test act
// at the moment one is stored, before any of it is written.
#ifndef ZANDREL_TESTS_SUPPORT_RECORDING_JOURNAL_H_
#define ZANDREL_TESTS_SUPPORT_RECORDING_JOURNAL_H_

#include <functional>
#include <vector>

#include "filelist/write_journal.h"

class RecordingJournal : public WriteJournal {
 public:
  Status BeforeWrites(const std::vector<ListWrite>& writes) override {
    stored.push_back(writes);
    if (on_store) on_store(writes);
    return Status();
  }
  Status AfterWrites() override {
    ++forgotten;
    return Status();
  }

  // Each batch stored, in order.
  std::vector<std::vector<ListWrite>> stored;
  // How many times the writes were forgotten, once they all stood.
  int forgotten = 0;
  std::function<void(const std::vector<ListWrite>&)> on_store;
};

#endif  // ZANDREL_TESTS_SUPPORT_RECORDING_JOURNAL_H_
