#include "run/failure_report.h"

#include <gtest/gtest.h>

#include <string>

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
  };
  FakeProcess process;
  for (const Case& c : cases) {
    Status failed =
        Status::IoError(kAccessDenied, "read", "C:\\BBS\\AREAS.LST", "", "").At(FailPlace(c.module, c.step));
    std::string text = ExplainFailure(failed, process);
    EXPECT_EQ(text.rfind(std::string("zandrel: ") + c.doing + ":", 0), 0u) << c.step << ": " << text;
  }
}

}  // namespace
