// A fixture for a transfer log's line reader: the settings leave out GIF
// files (NOCOUNT GIF), and one entry is kept from line to line, as the run
// keeps it.
#ifndef ZANDREL_TESTS_SUPPORT_TRANSFER_LOG_TEST_H_
#define ZANDREL_TESTS_SUPPORT_TRANSFER_LOG_TEST_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/settings_record.h"
#include "log/transfer_entry.h"

template <TransferVerdict (*kExamineLine)(const SettingsRecord&, std::string_view, bool, TransferEntry&)>
class TransferLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.ExcludeList[0] = ShortText("GIF");
    settings_.ExcludeCount = 1;
  }
  TransferVerdict Examine(const std::string& line, bool cut = false) {
    return kExamineLine(settings_, line, cut, entry_);
  }
  SettingsRecord settings_;
  TransferEntry entry_;
};

#endif  // ZANDREL_TESTS_SUPPORT_TRANSFER_LOG_TEST_H_
