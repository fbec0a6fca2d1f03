// What a run could not count, gathered as it goes, for the summary it gives
// on standard error after its report: downloads must not vanish unsaid.
#ifndef ZANDREL_BASE_RUN_SUMMARY_H_
#define ZANDREL_BASE_RUN_SUMMARY_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// What one log gave: reported per log when a board reads more than one, or
// one in another format than its own.
struct LogTally {
  std::string path;    // as the settings name it
  std::string format;  // BBS, DSZLOG or XFERLOG
  bool board_format = true;
  uint64_t examined = 0;
  uint64_t passed_over = 0;  // as logged before the last run
  // Sends found (completed ones), and what became of them.
  uint64_t sends = 0;
  uint64_t counted = 0;
  uint64_t no_name = 0;     // no '.' in the name
  uint64_t excluded = 0;    // NOCOUNT
  uint64_t unlisted = 0;    // no list names the file
  uint64_t kept = 0;        // kept for an area that was away
  uint64_t unraisable = 0;  // the counter cannot be raised
  // Transfer logs' lines that are no completed send.
  uint64_t failed = 0;     // a send that failed or was broken off
  uint64_t not_sends = 0;  // a file received, or deleted
  uint64_t cut_short = 0;  // past the 255 characters read, where what decides stands
  bool not_read = false;   // the run ended before it reached this log
};

struct RunSummary {
  // Names and lines kept for the summary, at most: the rest are only counted,
  // so a log of any size is read in the same memory.
  static constexpr size_t kMaxKept = 1000;

  // Sent files that no list names, with how often each was sent; sends of
  // further names past kMaxKept.
  std::map<std::string, int> unlisted;
  uint64_t unlisted_more = 0;
  // Areas of the area list whose directory does not exist, and those whose
  // directory holds no files.bbs (as the area list names them).
  std::set<std::string> missing_directories;
  std::set<std::string> missing_lists;
  // Areas on a drive no ZANDREL_DRIVE_X maps, and areas whose directory may
  // not be looked into: away, as a missing directory is.
  std::set<std::string> unmapped_areas;
  std::set<std::string> refused_areas;
  // Sends kept to be counted once an area that was away is back (this run's),
  // sends kept by earlier runs and counted now or still kept, and the names
  // of the kept sends dropped as too old or too many.
  std::map<std::string, int> kept_for_away;
  uint64_t kept_for_away_more = 0;
  uint64_t due_counted = 0;
  uint64_t due_still = 0;
  std::map<std::string, int> due_dropped;
  uint64_t due_dropped_more = 0;
  // Areas whose directory, in the area list, ran past the 255 characters a
  // line is read to: as cut it would name another directory.
  std::set<std::string> cut_areas;
  // List lines whose counter could not be raised ("[Shareware]" with the
  // template "[00]"), as "list: line", with how often each was met.
  std::map<std::string, int> unraisable;
  uint64_t unraisable_more = 0;
  // The log lines examined (after the last run's place or stamp), those with
  // the SENDID marker, and of those the sent files to look up and the ones
  // left out by NOCOUNT (counted here, never named).
  uint64_t examined = 0;
  uint64_t marked = 0;
  uint64_t sent = 0;
  uint64_t excluded = 0;
  // The lines passed over as logged before the last run, and how many of them
  // began with a date that reads.
  uint64_t passed_over = 0;
  uint64_t dated = 0;
  // Each log's own, in the order the settings name them (LOGFILE's first).
  std::vector<LogTally> logs;

  // One more of `key` in `tally`, kept while there is room, else counted in
  // `more`.
  static void Add(std::map<std::string, int>& tally, const std::string& key, uint64_t& more) {
    auto it = tally.find(key);
    if (it != tally.end()) {
      ++it->second;
    } else if (tally.size() < kMaxKept) {
      tally.emplace(key, 1);
    } else {
      ++more;
    }
  }
};

#endif  // ZANDREL_BASE_RUN_SUMMARY_H_
