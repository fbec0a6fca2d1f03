// A board whose log sends many files across several areas, with a model of
// what every file list holds after the first k counted sends. The runs that
// fail or die part way are judged against it: each list must be whole, and
// once a complete run has followed, every send must be counted exactly once.
#ifndef ZANDREL_TESTS_SUPPORT_MODEL_BOARD_H_
#define ZANDREL_TESTS_SUPPORT_MODEL_BOARD_H_

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_board.h"

struct ModelBoardShape {
  int areas = 3;
  int files_per_area = 8;
  int sends = 20;  // sent-file lines in the log, some of files no area lists
  unsigned seed = 1;
  // Six logs in place of one: three nodes' activity logs, two protocol
  // drivers' logs and an FTP server's transfer log (see ModelBoard::GrowLogs).
  bool several_logs = false;
};

class ModelBoard {
 public:
  using Lists = std::vector<std::string>;  // the bytes of each area's files.bbs

  // Writes settings, area list (an area without a list first), lists, log and a
  // last-run stamp of 01/01/2020 onto `board`.
  //
  // With several logs, the settings name node1.log (LOGFILE), node2.log and
  // node3.log (the board's format), dsz1.log and dsz2.log (DSZLOG) and
  // xfer.log (XFERLOG), in that order. The protocol drivers' logs are added
  // to a board that has run before: their first run passes over what they
  // hold, and only the sends they gain after it are counted.
  ModelBoard(const TempBoard& board, const ModelBoardShape& shape);

  // With several logs: every log gains sends (`round` from 1 dates them and
  // draws them), and node 2's log is then rotated: renamed node2.log.<round>
  // and begun anew with sends of its own. Complete() then counts them too.
  void GrowLogs(int round);

  int RaiseCount() const { return static_cast<int>(raises_.size()); }
  int AreaCount() const { return static_cast<int>(original_.size()); }
  static std::string ListPath(int area);  // relative to the board
  static std::string AreaDir(int area);
  const std::string& OriginalStamp() const { return stamp_; }

  // The lists after the first k raises, from the original lists.
  Lists After(int k) const;
  // The lists after every raise of the log once: what runs that stop
  // anywhere, followed by a complete one, must leave.
  Lists Complete() const { return After(RaiseCount()); }
  // True when each list is whole: every line of it as it was or raised some
  // number of the times the log raises it, and nothing else changed. A run
  // stopped anywhere leaves every list so (the lines of a batch are written
  // one by one, so neither the lists nor a list's lines need hold a prefix
  // of the log's raises).
  bool EachListWhole(const Lists& lists) const;
  // The k for which After(k) equals `lists`, or -1 when none does.
  int PrefixOf(const Lists& lists) const;
  Lists ReadLists() const;
  // The console lines of a first run's raises, in order (no line ends).
  const std::vector<std::string>& Echoes() const { return echoes_; }
  // What runs left on the board beyond its own files (settings, area list,
  // log, stamp, record, lock) and each area's list: scratch copies that no
  // run, stopped or complete, may leave for the next to trip on. Paths are
  // relative to the board.
  std::vector<std::string> Leftovers() const;

 private:
  void Raise(Lists& lists, int raise) const;
  // Appends `sends` sends to log `log` (0-5 as the settings name them), and
  // adds the raises of those that count.
  void AddSends(int log, int sends, int round, bool counted);
  std::string SendLine(int log, int round, int s, int area, const std::string& name) const;

  const TempBoard& board_;
  ModelBoardShape shape_;
  std::mt19937 random_;
  std::vector<std::string> rotated_;  // names of the rotated logs
  Lists original_;
  std::vector<std::pair<int, int>> raises_;  // (area, line index) in log order
  std::vector<std::string> echoes_;
  std::string stamp_;
};

// Raises the counter of one list line the way a run with template "[00]" does
// for the lines these boards hold (name column of 13, then "[nn] " or nothing).
std::string RaisedListLine(const std::string& line);

#endif  // ZANDREL_TESTS_SUPPORT_MODEL_BOARD_H_
