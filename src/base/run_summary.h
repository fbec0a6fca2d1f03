// What a run could not count, gathered as it goes, for the summary it gives
// on standard error after its report: downloads must not vanish unsaid.
#ifndef ZANDREL_BASE_RUN_SUMMARY_H_
#define ZANDREL_BASE_RUN_SUMMARY_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>

struct RunSummary {
  // Sent files that no list names, with how often each was sent.
  std::map<std::string, int> unlisted;
  // Areas of the area list whose directory does not exist, and those whose
  // directory holds no files.bbs (as the area list names them).
  std::set<std::string> missing_directories;
  std::set<std::string> missing_lists;
  // List lines whose counter could not be raised ("[Shareware]" with the
  // template "[00]"), as "list: line", with how often each was met.
  std::map<std::string, int> unraisable;
  // Sent files left out by NOCOUNT: counted here, never listed.
  int excluded = 0;
  // The log lines examined (after the last run's place or stamp), those with
  // a date that reads, and those with the SENDID marker.
  uint64_t examined = 0;
  uint64_t dated = 0;
  uint64_t marked = 0;
};

#endif  // ZANDREL_BASE_RUN_SUMMARY_H_
