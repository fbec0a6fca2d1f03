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

// A board with several logs has a line for each, saying what it gave and why
// sends were not counted, in place of the hints about the log as a whole.
TEST(SummaryReportTest, ALineForEachLog) {
  RunSummary summary;
  summary.examined = 9;  // no line held the marker: no hint about SENDID here
  LogTally node;
  node.path = "node1.log";
  node.examined = 5;
  node.passed_over = 2;
  LogTally dsz;
  dsz.path = "dsz1.log";
  dsz.format = "DSZLOG";
  dsz.board_format = false;
  dsz.examined = 4;
  dsz.sends = 7;
  dsz.counted = 1;
  dsz.unlisted = 1;
  dsz.excluded = 2;
  dsz.no_name = 1;
  dsz.kept = 1;
  dsz.unraisable = 1;
  dsz.failed = 1;
  dsz.not_sends = 2;
  dsz.cut_short = 1;
  summary.logs = {node, dsz};
  SummarySetting setting{"Sent", "[00]", true, "12/01/26 00:00"};
  setting.per_log = true;
  EXPECT_EQ(Joined(SummaryReport(summary, setting)),
            "zandrel: log 1 of 2, node1.log: 5 lines examined, 2 passed over as logged before the last run; no send "
            "found\n"
            "zandrel: log 2 of 2, dsz1.log (DSZLOG): 4 lines examined; 7 sends found, 1 counted, 6 not counted (1 in "
            "no list, 2 left out by NOCOUNT, 1 with no '.' in the name, 1 kept for an area that is away, 1 whose "
            "counter cannot be raised); 1 send failed or broken off, 2 transfers not a send (a file received or "
            "deleted), 1 line cut short at 255 characters, before what tells a send\n");
  // Without per-log lines, the hint about the log as a whole.
  setting.per_log = false;
  EXPECT_NE(Joined(SummaryReport(summary, setting)).find("SENDID marker"), std::string::npos);
}

}  // namespace
