/*
 * Runs the format layer from the settings word to the examined line: words are parsed to a
 * LogFormat and back, sample lines of each format go through ExamineLine, and one dated line goes
 * through TransferLineStamp under two formats. The expected values are written out in tables,
 * except for the FTP date, which is compared with what XferLogStamp gives.
 */
#include "log/log_format.h"

#include <gtest/gtest.h>

#include <string>

#include "log/xfer_log.h"
#include "support/transfer_verdict_print.h"

namespace {

TEST(LogFormatTest, SettingsWordsInAnyCase) {
  struct Case {
    std::string word;
    bool known;
    LogFormat format;
  } cases[] = {
      {"BBS", true, LogFormat::kBoard},       {"bbs", true, LogFormat::kBoard},
      {"DszLog", true, LogFormat::kDszLog},   {"XFERLOG", true, LogFormat::kXferLog},
      {"xferlog", true, LogFormat::kXferLog}, {"DSZ", false, LogFormat::kBoard},
      {"XFERLOGS", false, LogFormat::kBoard}, {"", false, LogFormat::kBoard},
      {"BBS,", false, LogFormat::kBoard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    LogFormat format = LogFormat::kBoard;
    EXPECT_EQ(ParseLogFormat(c.word, format), c.known);
    EXPECT_EQ(format, c.format);
    // A known word must survive the round trip through LogFormatName, whatever case it was typed
    // in.
    if (c.known) {
      LogFormat again = LogFormat::kBoard;
      EXPECT_TRUE(ParseLogFormat(LogFormatName(format), again));
      EXPECT_EQ(again, format);
    }
  }
}

// Every format's line gives the verdict, the name and, for a send, the
// directory the line names the file in.
TEST(LogFormatTest, LinesOfEachFormat) {
  // One excluded extension is enough to tell kExcluded from kSentFile: PIC.GIF matches "GIF" and
  // so expects no directory, though its line names /srv/ftp/. README has no dot and ends as
  // kNoName, yet its name is still handed on.
  SettingsRecord settings;
  settings.SendMarker = ShortText("Sent");
  settings.ExcludeList[0] = ShortText("GIF");
  settings.ExcludeCount = 1;
  struct Case {
    LogFormat format;
    std::string line;
    TransferVerdict verdict;
    std::string name, directory;
  } cases[] = {
      {LogFormat::kBoard, "12/16/26 21:05 Node 1: Sent MOLE19S.ZIP", TransferVerdict::kSentFile, "MOLE19S.ZIP", ""},
      {LogFormat::kBoard, "12/16/26 21:05 Node 1: Sent\tC:\\BBS\\FILES\\GAMES\\mole19s.zip\tok",
       TransferVerdict::kSentFile, "MOLE19S.ZIP", "C:\\BBS\\FILES\\GAMES\\"},
      {LogFormat::kBoard, "12/16/26 21:05 Node 1: Sent /srv/ftp/PIC.GIF", TransferVerdict::kExcluded, "PIC.GIF", ""},
      {LogFormat::kBoard, "12/16/26 21:05 Node 1: Sent README", TransferVerdict::kNoName, "README", ""},
      {LogFormat::kBoard, "12/16/26 21:05 Node 1: Logoff", TransferVerdict::kNotTransfer, "", ""},
      {LogFormat::kDszLog, "Z  51200 19200 bps 1843 cps   0 errors     3 1024 C:\\BBS\\FILES\\GAMES\\DOOM19S.ZIP -1",
       TransferVerdict::kSentFile, "DOOM19S.ZIP", "C:\\BBS\\FILES\\GAMES\\"},
      {LogFormat::kDszLog, "R  51200 19200 bps 1843 cps   0 errors     3 1024 C:\\BBS\\UP\\NEW.ZIP -1",
       TransferVerdict::kNotSent, "", ""},
      {LogFormat::kDszLog, "12/16/26 21:05 Node 1: Sent MOLE19S.ZIP", TransferVerdict::kNotTransfer, "", ""},
      {LogFormat::kXferLog,
       "Wed Dec 16 21:05:04 2026 12 dialup7.example.net 1487360 /srv/ftp/games/DOOM19S.ZIP b _ o a guest ftp 0 * c",
       TransferVerdict::kSentFile, "DOOM19S.ZIP", "/srv/ftp/games/"},
      {LogFormat::kXferLog,
       "Wed Dec 16 21:05:04 2026 12 dialup7.example.net 1487360 /srv/ftp/games/DOOM19S.ZIP b _ o a guest ftp 0 * i",
       TransferVerdict::kFailed, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LogLine out;
    // Stale text stands in for an earlier line's result; the rows that expect "" pass only if
    // ExamineLine clears it.
    out.directory = "left from before";
    // The directory is a view into the line examined, which must outlive it.
    const ShortText line(c.line);
    ExamineLine(c.format, settings, line, false, out);
    EXPECT_EQ(out.verdict, c.verdict);
    // For other verdicts the name carries no meaning, so the empty names in the kNotSent, kFailed
    // and kNotTransfer rows are placeholders and are not compared.
    if (IsCompletedSend(c.verdict)) {
      EXPECT_EQ(out.name.View(), c.name);
    }
    EXPECT_EQ(out.directory, c.directory);
  }
}

TEST(LogFormatTest, OnlyTheFtpLogDatesItsLines) {
  std::string line =
      "Wed Dec 16 21:05:04 2026 12 dialup7.example.net 1487360 /srv/ftp/games/DOOM19S.ZIP b _ o a guest ftp 0 * c";
  RunStamp dated = TransferLineStamp(LogFormat::kXferLog, line);
  EXPECT_EQ(dated.date, XferLogStamp(line).date);
  // The time counts seconds from midnight: 21:05:04 is 75600 + 300 + 4 = 75904.
  EXPECT_EQ(dated.time, 21 * 3600 + 5 * 60 + 4);
  // Without this check the date comparison above would also pass if both calls gave BadDate.
  EXPECT_NE(dated.date, BadDate);
  // The very same line, readable date and all, gets no stamp here: the format decides, not the
  // text.
  RunStamp none = TransferLineStamp(LogFormat::kDszLog, line);
  EXPECT_EQ(none.date, BadDate);
  EXPECT_EQ(none.time, BadTime);
  EXPECT_TRUE(IsDateless(LogFormat::kDszLog));
  EXPECT_FALSE(IsDateless(LogFormat::kXferLog));
  // A board log counts as dated even though TransferLineStamp gives it no stamp, since its lines
  // are dated by ParseLogStamp instead.
  EXPECT_FALSE(IsDateless(LogFormat::kBoard));
}

}  // namespace
