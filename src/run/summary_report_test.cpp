#include "run/summary_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(SummaryReportTest, NothingToSayIsNothing) {
  RunSummary summary;
  summary.examined = 40;
  summary.marked = 3;
  summary.sent = 2;
  summary.excluded = 1;
  EXPECT_TRUE(SummaryReport(summary, SummarySetting{"Sent", "[00]", true, "12/01/26 00:00"}).empty());
}

// However many names a log holds, the summary stays readable and the run's
// memory bounded: some are shown, the rest counted.
TEST(SummaryReportTest, LongListsAreCut) {
  RunSummary summary;
  for (int i = 0; i < 1200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.ZIP", i);
    RunSummary::Add(summary.unlisted, name, summary.unlisted_more);
  }
  RunSummary::Add(summary.unlisted, "F0000.ZIP", summary.unlisted_more);
  for (int i = 0; i < 25; ++i) summary.missing_directories.insert("AREA" + std::to_string(i) + "\\");
  EXPECT_EQ(summary.unlisted.size(), RunSummary::kMaxKept);
  EXPECT_EQ(summary.unlisted_more, 200u);
  EXPECT_EQ(summary.unlisted["F0000.ZIP"], 2);

  std::string report = Joined(SummaryReport(summary, SummarySetting{"Sent", "[00]", true, ""}));
  const std::string head =
      "zandrel: not counted, as no file list names them (names as looked up, in upper case and without a path):\n"
      "zandrel:   F0000.ZIP (sent 2 times)\n"
      "zandrel:   F0001.ZIP\n";
  EXPECT_EQ(report.substr(0, head.size()), head);
  EXPECT_NE(report.find("zandrel:   F0019.ZIP\nzandrel:   and 980 other names\n"
                        "zandrel:   and 200 sends of names past those\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("F0020.ZIP"), std::string::npos);
  EXPECT_NE(report.find("zandrel: and 5 other areas\n"), std::string::npos) << report;
}

}  // namespace
