// Every text the program reads (settings, area list, log, file lists) read
// alike whether it was saved under DOS (CR LF), by an old Mac-style tool (CR)
// or by host tools (LF), or a mix; a raised list keeps every line end as it
// was, a last line without one included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_board.h"

namespace {

struct Style {
  const char* what;
  std::vector<std::string> ends;  // used in turn, line after line
};

std::string Join(const std::vector<std::string>& lines, const Style& style, size_t& turn) {
  std::string text;
  for (const auto& line : lines) text += line + style.ends[turn++ % style.ends.size()];
  return text;
}

TEST(LineEndsTest, EveryFileReadAndListsKeepTheirEnds) {
  const Style styles[] = {
      {"CR LF", {"\r\n"}},
      {"CR", {"\r"}},
      {"LF", {"\n"}},
      {"mixed", {"\n", "\r\n", "\r"}},
  };
  for (const Style& style : styles) {
    SCOPED_TRACE(style.what);
    TempBoard board;
    size_t turn = 0;
    // A comment first, as a sysop's editor leaves it: read as one line, it
    // would hide every setting after it.
    board.Write("ZANDREL.CFG", Join({"; counted by cron", "LOGFILE log.txt", "FLSEARCH areas.lst", "COUNTER [00]",
                                     "SENDID Sent", "NOCOUNT GIF"},
                                    style, turn));
    board.Write("areas.lst", Join({"ONE", "TWO"}, style, turn));
    board.Write("log.txt",
                Join({"12/16/26 14:01 Node 1 logon", "12/16/26 14:02 Sent FOO.ZIP", "12/16/26 14:03 Sent BAR.ARJ",
                      "12/16/26 14:04 Sent PIC.GIF", "12/16/26 14:05 Sent FOO.ZIP"},
                     style, turn));
    turn = 0;
    const std::vector<std::string> one = {"FOO.ZIP      [07] A nice file", "PIC.GIF      [01] A picture",
                                          "QUX.ARC      Archive"};
    board.Write("ONE/files.bbs", Join(one, style, turn));
    board.Write("TWO/files.bbs", Join({"BAR.ARJ      An archive"}, style, turn) + "LAST.ZIP     No line end");

    RunResult run = board.Run();
    ASSERT_EQ(run.status, 0) << run.output << run.error;
    EXPECT_EQ(run.output.substr(0, run.output.find("\n Zandrel")),
              " FOO.ZIP      [08] A nice file\n BAR.ARJ      [01] An archive\n FOO.ZIP      [09] A nice file\n");
    EXPECT_NE(run.output.find(" 3 Files Updated ....\n"), std::string::npos) << run.output;

    std::string want_one, want_two;
    const std::vector<std::string> raised = {"FOO.ZIP      [09] A nice file", one[1], one[2]};
    for (size_t i = 0; i < raised.size(); ++i) want_one += raised[i] + style.ends[i % style.ends.size()];
    want_two = "BAR.ARJ      [01] An archive" + style.ends[3 % style.ends.size()] + "LAST.ZIP     No line end";
    EXPECT_EQ(board.Read("ONE/files.bbs"), want_one);
    EXPECT_EQ(board.Read("TWO/files.bbs"), want_two);
  }
}

}  // namespace
