/*
 * Checks that the first line ExplainFailure returns names the activity that failed, picked from
 * the failure's place alone. Each table row stamps the same access-denied read error with a module
 * and step and compares only the start of that line, so different places can share one phrase.
 */
#include "run/failure_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure_places.h"
#include "base/status.h"
#include "support/fake_env.h"

namespace {

// What the first line says the run was doing, by the failure's place.
TEST(ExplainFailureTest, SaysWhatTheRunWasDoing) {
  struct Case {
    uint16_t module, step;
    const char* doing;
  } cases[] = {
      {kPlaceAreaSearch, 0x03, "reading the area list"},
      {kPlaceAreaSearch, 0x0A, "reading the area list"},
      {kPlaceAreaSearch, 0x0B, "reading the area list"},
      {kPlaceAreaSearch, 0x07, "looking a sent file up in an area's list"},
      {kPlaceAreaSearch, 0x09, "looking a sent file up in an area's list"},
      {kPlaceListRewrite, 0x07, "writing a raised counter into a file list"},
      {kPlaceListRewrite, 0x15, "writing a raised counter into a file list"},
      {kPlaceListRewrite, 0x0B, "copying a file list through files.bak to raise a counter in it"},
      {kPlaceListRewrite, 0x0F, "putting a copied file list in place of the old"},
      {kPlaceListRewrite, 0x16, "making a copied file list's directory durable"},
      {kPlaceProgress, 0x06, "finishing the raises the last run was writing when it stopped"},
  };
  FakeProcess process;
  for (const Case& c : cases) {
    Status failed =
        Status::IoError(kAccessDenied, "read", "C:\\BBS\\AREAS.LST", "", "").At(FailPlace(c.module, c.step));
    std::vector<std::string> lines = ExplainFailure(failed, process);
    // An empty result ends the test here, as lines[0] below would read past it.
    ASSERT_FALSE(lines.empty()) << c.step;
    // rfind from position 0 matches only at the start, and the colon makes the phrase end there. A
    // failing step prints in decimal: 0x15 shows as 21.
    EXPECT_EQ(lines[0].rfind(std::string("zandrel: ") + c.doing + ":", 0), 0u) << c.step << ": " << lines[0];
  }
}

}  // namespace
