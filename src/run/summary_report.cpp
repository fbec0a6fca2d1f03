/*
 * Turns the counts a run gathered into lines of text, in a fixed order: names in no list, areas
 * passed over, sends kept or given up for absent areas, counters not raised, and last either a
 * line for each log or at most one hint on why the log gave nothing. A block writes only when its
 * part of the summary holds something. All of them add to one Lines object, and whether it is
 * still empty decides if the sends NOCOUNT left out are mentioned. The summary itself is only
 * read.
 */
#include "run/summary_report.h"

#include <map>
#include <string>
#include <vector>

#include "platform/host_facts.h"
#include "settings/progress_record.h"

namespace {

// Entries of one kind shown at most; the rest are counted.
constexpr int kShown = 20;

// The text brings its own leading space, so it can be joined straight to a path; a single time
// adds nothing.
std::string Times(int n) { return n == 1 ? "" : " (" + std::to_string(n) + " times)"; }

// A path as the host writes paths, when it is the host's: an area the area
// list gives without a drive ("/srv/bbs/GAMES", "GAMES") reads best with the
// separator the program added to it written the host's way too.
std::string Shown(const std::string& text) {
  // The space matters: the colon of a drive, as in "C:\GAMES", has none after it and does not
  // split the text. In "GAMES/files.bbs: A/B.ZIP" only the part before the colon goes through
  // ShownPath.
  size_t end = text.find(": ");  // "list: line": the line stays as it is
  if (end == std::string::npos) return ShownPath(text);
  return ShownPath(std::string_view(text).substr(0, end)) + text.substr(end);
}

// Zero takes the plural form, as in "0 lines".
std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

class Lines {
 public:
  // The prefix is put on here alone, so callers pass bare text, with two leading spaces for an
  // item below a heading.
  void Add(const std::string& text) { lines_.push_back("zandrel: " + text); }
  const std::vector<std::string>& lines() const { return lines_; }
  bool empty() const { return lines_.empty(); }

 private:
  std::vector<std::string> lines_;
};

// What one log gave, for a board that reads more than one.
std::string LogReportLine(const LogTally& log, size_t index, size_t count) {
  // The index counts from 0 and the line from 1. An empty path stands for a log read from standard
  // input.
  std::string text = "log " + std::to_string(index + 1) + " of " + std::to_string(count) + ", " +
                     ShownPath(log.path.empty() ? std::string_view("standard input") : std::string_view(log.path));
  if (!log.board_format) text += " (" + log.format + ")";
  text += ": " + Plural(log.examined, "line", "lines") + " examined";
  if (log.passed_over > 0)
    text += ", " + std::to_string(log.passed_over) + " passed over as logged before the last run";
  if (log.sends == 0) {
    text += "; no send found";
  } else {
    text += "; " + Plural(log.sends, "send", "sends") + " found, " + std::to_string(log.counted) + " counted";
    // Summed from the reasons rather than taken as sends less counted, so the total agrees with
    // the list in brackets: 1 + 2 + 1 + 1 + 1 gives "6 not counted". A new reason has to be added
    // both here and to the calls below.
    uint64_t not_counted = log.no_name + log.excluded + log.unlisted + log.kept + log.unraisable;
    if (not_counted > 0) {
      std::string why;
      auto reason = [&](uint64_t n, const std::string& what) {
        if (n > 0) why += (why.empty() ? "" : ", ") + std::to_string(n) + " " + what;
      };
      reason(log.unlisted, "in no list");
      reason(log.excluded, "left out by NOCOUNT");
      reason(log.no_name, "with no '.' in the name");
      reason(log.kept, "kept for an area that is away");
      reason(log.unraisable, "whose counter cannot be raised");
      text += ", " + std::to_string(not_counted) + " not counted (" + why + ")";
    }
  }
  std::string other;
  // The first part opens with a semicolon and later ones with a comma, which sets this group apart
  // from the sends. It is added even when the log held no send.
  auto add = [&](const std::string& part) { other += (other.empty() ? "; " : ", ") + part; };
  if (log.failed > 0) add(Plural(log.failed, "send failed or broken off", "sends failed or broken off"));
  if (log.not_sends > 0) {
    add(Plural(log.not_sends, "transfer", "transfers") + " not a send (a file received or deleted)");
  }
  if (log.cut_short > 0) {
    add(Plural(log.cut_short, "line", "lines") + " cut short at 255 characters, before what tells a send");
  }
  return text + other;
}

}  // namespace

std::vector<std::string> SummaryReport(const RunSummary& summary, const SummarySetting& setting) {
  Lines lines;
  if (!summary.unlisted.empty()) {
    lines.Add("not counted, as no file list names them (names as looked up, in upper case and without a path):");
    int shown = 0;
    for (const auto& [name, count] : summary.unlisted) {
      if (shown++ == kShown) break;
      lines.Add("  " + name + (count == 1 ? "" : " (sent " + std::to_string(count) + " times)"));
    }
    // The sizes are compared before subtracting, as an unsigned difference would wrap for a short
    // list. With 1000 names held, 20 are shown and 980 are "other names"; unlisted_more counts
    // sends, not names, so it gets a line of its own.
    uint64_t rest = summary.unlisted.size() > kShown ? summary.unlisted.size() - kShown : 0;
    if (rest > 0) lines.Add("  and " + Plural(rest, "other name", "other names"));
    if (summary.unlisted_more > 0)
      lines.Add("  and " + Plural(summary.unlisted_more, "send", "sends") + " of names past those");
  }
  // One counter runs through all five kinds of area, so the limit of 20 holds for them together.
  // It goes on rising past the limit, which gives the closing line its number: 25 areas leave "5
  // other areas".
  int shown = 0;
  for (const std::string& area : summary.missing_directories) {
    if (shown++ < kShown) lines.Add("area " + Shown(area) + " was passed over: the directory does not exist");
  }
  for (const std::string& area : summary.unmapped_areas) {
    if (shown++ >= kShown) continue;
    // Clearing bit 0x20 turns a lower case ASCII letter into upper case: 'd' (0x64) becomes 'D'
    // (0x44), to match the variable's name. An area without a drive gets '?'.
    char letter = area.size() >= 2 && area[1] == ':' ? static_cast<char>(area[0] & ~0x20) : '?';
    lines.Add("area " + Shown(area) + " was passed over: its drive " + std::string(1, letter) +
              ": is not mapped here: set ZANDREL_DRIVE_" + std::string(1, letter) +
              " to the host directory that holds it (cron passes only the variables its line sets)");
  }
  for (const std::string& area : summary.refused_areas) {
    if (shown++ < kShown) lines.Add("area " + Shown(area) + " was passed over: its directory may not be looked into");
  }
  for (const std::string& area : summary.missing_lists) {
    if (shown++ < kShown) lines.Add("area " + Shown(area) + " was passed over: it holds no files.bbs");
  }
  for (const std::string& area : summary.cut_areas) {
    if (shown++ < kShown) {
      lines.Add("area " + Shown(area) +
                "... was passed over: its directory runs past the 255 characters a line of the area list holds");
    }
  }
  if (shown > kShown) lines.Add("and " + Plural(static_cast<uint64_t>(shown - kShown), "other area", "other areas"));
  if (!summary.kept_for_away.empty()) {
    lines.Add(
        "not counted now, as an area searched before the file's list (or any, when no list names it) was "
        "away: kept in zdlast.pos, and looked up again first by each run until the area is back (for at most " +
        std::to_string(kMaxDueDays) + " days):");
    int listed = 0;
    for (const auto& [name, count] : summary.kept_for_away) {
      if (listed++ == kShown) break;
      lines.Add("  " + name + (count == 1 ? "" : " (sent " + std::to_string(count) + " times)"));
    }
    uint64_t rest = summary.kept_for_away.size() > kShown ? summary.kept_for_away.size() - kShown : 0;
    if (rest > 0) lines.Add("  and " + Plural(rest, "other name", "other names"));
    if (summary.kept_for_away_more > 0)
      lines.Add("  and " + Plural(summary.kept_for_away_more, "send", "sends") + " of names past those");
  }
  if (summary.due_counted > 0) {
    lines.Add(Plural(summary.due_counted, "send", "sends") + " kept by earlier runs while an area was away " +
              (summary.due_counted == 1 ? "was" : "were") + " counted now");
  }
  if (summary.due_still > 0) {
    lines.Add(Plural(summary.due_still, "send", "sends") + " kept by earlier runs still " +
              (summary.due_still == 1 ? "waits" : "wait") + " for an area that is away");
  }
  if (!summary.due_dropped.empty() || summary.due_dropped_more > 0) {
    // The heading gives the sends of every name plus those held without one: names with 2 and 3
    // sends and 4 more make 9. As that total is already complete, no line follows for names past
    // the twentieth.
    uint64_t dropped = summary.due_dropped_more;
    for (const auto& entry : summary.due_dropped) dropped += static_cast<uint64_t>(entry.second);
    lines.Add(Plural(dropped, "send", "sends") + " kept for an area that was away " + (dropped == 1 ? "was" : "were") +
              " given up, kept more than " + std::to_string(kMaxDueDays) + " days or past the " +
              std::to_string(kMaxDueSends) + " kept at most:");
    int listed = 0;
    for (const auto& [name, count] : summary.due_dropped) {
      if (listed++ == kShown) break;
      lines.Add("  " + name + (count == 1 ? "" : " (" + std::to_string(count) + " sends)"));
    }
  }
  if (!summary.unraisable.empty()) {
    lines.Add("not raised, as the counter is not a number where COUNTER " + std::string(setting.counter_template) +
              " expects one:");
    // Starts again from 0, since the counter still holds the number of areas; the line about other
    // areas must be written before this.
    shown = 0;
    for (const auto& [where, count] : summary.unraisable) {
      if (shown++ == kShown) break;
      lines.Add("  " + Shown(where) + Times(count));
    }
    uint64_t rest = summary.unraisable.size() > kShown ? summary.unraisable.size() - kShown : 0;
    // Both remainders go into one number here: 25 places held and 3 more give "8 other lines".
    if (rest + summary.unraisable_more > 0) {
      lines.Add("  and " + Plural(rest + summary.unraisable_more, "other line", "other lines"));
    }
  }

  // The setting is part of the loop's condition, so without it no log gets a line.
  for (size_t i = 0; setting.per_log && i < summary.logs.size(); ++i) {
    lines.Add(LogReportLine(summary.logs[i], i, summary.logs.size()));
  }

  // At most one hint is given, for the earliest stage that stopped the count: no line was
  // examined, then no examined line was marked, then sent files had no list to be looked up in.
  // The empty branch keeps all three from a run that reports by log.
  if (setting.per_log) {
    // Each log's line said what it gave.
  } else if (summary.examined == 0 && summary.passed_over > 0 && summary.dated == 0) {
    lines.Add((summary.passed_over == 1
                   ? std::string("the log line read does not begin")
                   : "none of the " + std::to_string(summary.passed_over) + " log lines read begins") +
              " with a date (mm/dd/yy hh:mm), so none was found logged after " + std::string(setting.last_run) +
              ": nothing was counted");
  } else if (summary.examined > 0 && summary.marked == 0) {
    // An unset marker is told apart first, as quoting an empty one would explain nothing.
    if (setting.send_marker.empty()) {
      lines.Add("SENDID is not set in ZANDREL.CFG, so no log line is taken for a sent file");
    } else {
      lines.Add((summary.examined == 1
                     ? std::string("the log line examined does not hold")
                     : "none of the " + std::to_string(summary.examined) + " log lines examined holds") +
                " the SENDID marker \"" + std::string(setting.send_marker) + "\" (matched as written, case and all)");
    }
  } else if (summary.sent > 0 && !setting.has_area_list) {
    lines.Add("FLSEARCH is not set in ZANDREL.CFG, so " + Plural(summary.sent, "sent file was", "sent files were") +
              " looked up in no file list");
  }

  // Has to stay last, because it asks whether any block above wrote a line. A line for each log
  // counts too, so such a report also mentions these sends.
  if (!lines.empty() && summary.excluded > 0) {
    lines.Add(Plural(summary.excluded, "sent file was", "sent files were") + " left out by NOCOUNT, as set");
  }
  return lines.lines();
}
