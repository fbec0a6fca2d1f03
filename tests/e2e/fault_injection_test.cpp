// File operations made to fail, and the run stopped as if killed, at chosen
// points of a whole run in the test process (through a FaultFileSystem): the
// exit status and report, and exactly what the disk holds afterwards. The
// stamp must keep the previous run's moment, every list must be whole, and
// nothing left behind may trip the next run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_env.h"
#include "support/model_board.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

// A run of the board in this process; `prepare` sets its faults up.
struct InProcessRun {
  int status;
  std::string output;
  std::vector<FileOperation> trace;
};

InProcessRun RunWith(const TempBoard& board, const std::function<void(TestEnv&)>& prepare = nullptr) {
  TestEnv env(board.dir());
  if (prepare) prepare(env);
  int status = env.Run();
  return InProcessRun{status, env.process.out, env.faults.trace()};
}

// Runs the board with one fault: "OP:PATHPART:N:CODE" fails the Nth operation
// named OP whose path holds PATHPART with CODE.
InProcessRun RunFaulty(const TempBoard& board, const std::string& plan) {
  size_t a = plan.find(':'), b = plan.find(':', a + 1), c = plan.find(':', b + 1);
  std::string operation = plan.substr(0, a), part = plan.substr(a + 1, b - a - 1);
  long nth = std::stol(plan.substr(b + 1, c - b - 1));
  int code = std::stoi(plan.substr(c + 1));
  return RunWith(board, [&](TestEnv& env) { env.faults.FailAt(operation, part, nth, code); });
}

void AppendTo(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::app | std::ios::binary) << bytes;
}

constexpr const char* kClosingBanner =
    "\n Zandrel 1.0 - download counter for BBS file lists, by the Zandrel developers\n\n";

std::string Report(int code, const std::string& place) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %s.\n", code, place.c_str());
  return text;
}

// Every file operation of a fault-free run of the board, in order.
std::vector<FileOperation> TraceRun(const TempBoard& board) {
  InProcessRun run = RunWith(board);
  EXPECT_EQ(run.status, 0) << run.output;
  return run.trace;
}

std::vector<std::string> OutputLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- The settings file, the stamp and the log -------------------------------

TEST(FaultInjectionTest, SettingsStampAndLogFailures) {
  struct Case {
    std::string plan;
    bool first_run;  // no stamp file before the run
    int status;
    std::string place;
    bool stamp_made;  // on a first run: the 01/01/80 stamp is on disk afterwards
  } cases[] = {
      {"open:ZANDREL.CFG:1:5", false, 5, "0001:0001", false},
      {"read:ZANDREL.CFG:1:100", false, 100, "0001:0002", false},
      {"read:ZANDREL.CFG:2:100", false, 100, "0001:0002", false},
      {"close:ZANDREL.CFG:1:5", false, 5, "0001:0004", false},
      // The board's lock is taken before the stamp is read.
      {"lock:zandrel.lck:1:5", true, 5, "0002:0004", false},
      // The first run's stamp is made beside zdlast.run and renamed into place.
      {"create:zdlast.run.:1:5", true, 5, "0002:0001", false},
      {"write:zdlast.run.:1:101", true, 101, "0002:0001", false},
      {"sync:zdlast.run.:1:101", true, 101, "0002:0001", false},
      {"close:zdlast.run.:1:101", true, 101, "0002:0001", false},
      {"replace:zdlast.run:1:5", true, 5, "0002:0001", false},
      {"open:zdlast.run:1:5", true, 5, "0002:0002", true},
      {"open:zdlast.run:1:4", false, 4, "0002:0002", false},
      {"read:zdlast.run:1:100", false, 100, "0002:0002", false},
      {"close:zdlast.run:1:5", false, 5, "0002:0002", false},
      {"open:log.txt:1:2", false, 2, "0003:0001", false},
      {"open:log.txt:1:4", true, 4, "0003:0001", true},
      {"read:log.txt:1:5", false, 5, "0003:0002", false},
      // The log is read to its end; where counting got to is then marked by
      // the log's identity and its bytes there.
      {"read:log.txt:2:5", false, 5, "0003:0002", false},
      {"identify:log.txt:1:5", false, 5, "0006:0003", false},
      {"read:log.txt:3:5", false, 5, "0006:0004", false},
      // Where the run stopped is stored before the log is closed and the
      // stamp stored.
      {"create:zdlast.pos.:1:5", false, 5, "0006:0002", false},
      {"sync:zdlast.pos.:1:101", false, 101, "0006:0002", false},
      {"replace:zdlast.pos:1:5", false, 5, "0006:0002", false},
      {"close:log.txt:1:5", false, 5, "0003:0004", false},
      // Storing the new stamp at the end: the previous one stays whole.
      {"create:zdlast.run.:1:5", false, 5, "0002:0003", false},
      {"write:zdlast.run.:1:101", false, 101, "0002:0003", false},
      {"sync:zdlast.run.:1:101", false, 101, "0002:0003", false},
      {"close:zdlast.run.:1:101", false, 101, "0002:0003", false},
      {"replace:zdlast.run:1:5", false, 5, "0002:0003", false},
      {"syncdir:zdlast.run:1:101", false, 101, "0002:0003", false},
      {"create:zdlast.run.:2:101", true, 101, "0002:0003", true},
  };
  const std::string previous = StampBytes(3, 15, 1993, 14, 30, 15);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan + (c.first_run ? " (first run)" : ""));
    TempBoard board;
    board.WriteSettings("log.txt", "areas.lst", "NOCOUNT GIF\r\n");
    board.Write("areas.lst", "");
    board.Write("log.txt", "12/16/26 10:00 Node 1 logon\r\n12/16/26 10:01 Sent FOO.ZIP\r\n");
    if (!c.first_run) board.WriteStamp(3, 15, 1993, 14, 30, 15);
    InProcessRun run = RunFaulty(board, c.plan);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, Report(c.status, c.place));
    // Failing to sync the stamp's directory, the run says so with the stamp
    // already in place.
    if (c.plan.rfind("syncdir:zdlast.run", 0) == 0) {
      EXPECT_NE(board.Read("zdlast.run"), previous);
    } else if (!c.first_run) {
      EXPECT_EQ(board.Read("zdlast.run"), previous);
    } else if (c.stamp_made) {
      EXPECT_EQ(board.Read("zdlast.run"), std::string("\x23\x72\0\0\0\0", 6));
    } else {
      EXPECT_FALSE(board.Exists("zdlast.run"));
    }
    // No scratch copy of the stamp or the record is left.
    for (const std::string& name : board.List()) {
      EXPECT_NE(name.rfind("zdlast.run.", 0), 0u) << name;
      EXPECT_NE(name.rfind("zdlast.pos.", 0), 0u) << name;
    }
    InProcessRun again = RunWith(board);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(board.Read("zdlast.run").size(), 6u);
  }
}

// ---- The area search and the list rewrite -----------------------------------

// Compares long file contents without printing them whole.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& want) {
  if (actual == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < want.size() && actual[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << want.size()
                                       << " were expected, first difference at offset " << at;
}

// A list longer than the writer's 64 KiB buffer, so that a write can fail
// with part of files.bak on disk. FOO.ZIP, its third line, is sent once.
std::string LongList(const std::string& foo_line) {
  std::string list = "ALPHA.ZIP    [01] First\r\nBETA.ZIP     [02] Second\r\n" + foo_line + "\r\n";
  for (int i = 0; i < 1500; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "F%04d.ZIP    [%02d] Filler file number %d of the area\r\n", i, i % 90, i);
    list += line;
  }
  return list;
}

// Each operation of a run that raises one line, in a list longer than the
// writer's 64 KiB buffer, made to fail: the report names its place, the list
// holds its line as it was or raised (never anything else, and no files.bak
// is left), the stamp keeps the last run's moment, and the next run leaves
// the download counted once.
TEST(FaultInjectionTest, ListWriteFailures) {
  struct Case {
    std::string plan;
    int status;
    std::string place;
    bool echoed;
    bool list_raised;  // the run stopped with the line written
  };
  // The line keeps its length ([07] to [08]): written in place.
  const Case in_place[] = {
      // Searching: nothing is changed.
      {"open:areas.lst:1:5", 5, "0004:0001", false, false},
      {"read:areas.lst:1:100", 100, "0004:0002", false, false},
      {"identify:files.bbs:1:2", 2, "0004:0009", false, false},
      {"open:files.bbs:1:5", 5, "0004:0005", false, false},
      {"read:files.bbs:1:100", 100, "0004:0006", false, false},
      {"close:files.bbs:1:5", 5, "0004:0008", false, false},
      {"close:areas.lst:1:5", 5, "0004:0004", false, false},
      // Locking the list the line was found in: nothing is written or shown.
      {"resolve:files.bbs:1:5", 5, "0005:0001", false, false},
      {"lock:files.bbs:1:5", 5, "0005:0010", false, false},
      {"identify:files.bbs:2:5", 5, "0005:0010", false, false},
      // The line is checked to stand where it was found ...
      {"read:files.bbs:2:100", 100, "0005:0006", true, false},
      // ... the journal stored with it before anything is written ...
      {"identify:log.txt:1:5", 5, "0006:0003", true, false},
      {"create:zdlast.pos.:1:5", 5, "0006:0002", true, false},
      {"sync:zdlast.pos.:1:101", 101, "0006:0002", true, false},
      {"replace:zdlast.pos:1:5", 5, "0006:0002", true, false},
      {"syncdir:zdlast.pos:1:101", 101, "0006:0002", true, false},
      // ... looked at once more, written and flushed: the journal tells the
      // next run to write it again, or that it stands.
      {"read:files.bbs:3:100", 100, "0005:0006", true, false},
      {"write:files.bbs:1:101", 101, "0005:0007", true, false},
      {"sync:files.bbs:1:101", 101, "0005:0015", true, true},
      // Then the journal forgets it, and the stamp is stored.
      {"create:zdlast.pos.:2:5", 5, "0006:0002", true, true},
      {"create:zdlast.run.:1:5", 5, "0002:0003", true, true},
  };
  // The line gets its first counter: the list is copied through files.bak.
  const Case copied[] = {
      {"lstat:files.bak:1:5", 5, "0005:0011", true, false},
      {"create:files.bak:1:5", 5, "0005:0002", true, false},
      {"read:files.bbs:3:100", 100, "0005:0004", true, false},
      {"read:files.bbs:4:100", 100, "0005:0006", true, false},
      {"write:files.bak:1:101", 101, "0005:0005", true, false},
      {"identify:files.bbs:3:5", 5, "0005:000E", true, false},
      {"sync:files.bak:1:101", 101, "0005:000B", true, false},
      {"close:files.bak:1:101", 101, "0005:000C", true, false},
      {"open:files.bbs:2:5", 5, "0005:000E", true, false},
      {"identify:files.bbs:4:5", 5, "0005:000E", true, false},
      {"replace:files.bbs:1:5", 5, "0005:000F", true, false},
      {"syncdir:files.bbs:1:101", 101, "0005:0016", true, true},
      {"create:zdlast.pos.:2:5", 5, "0006:0002", true, true},
  };
  struct Shape {
    const char* what;
    std::string line, raised;
    const Case* cases;
    size_t count;
  } shapes[] = {
      {"in place", "FOO.ZIP      [07] A nice file", "FOO.ZIP      [08] A nice file", in_place, std::size(in_place)},
      {"copied", "FOO.ZIP      A nice file", "FOO.ZIP      [01] A nice file", copied, std::size(copied)},
  };
  for (const Shape& shape : shapes) {
    const std::string old_list = LongList(shape.line);
    const std::string new_list = LongList(shape.raised);
    const std::string echo = " " + shape.raised + "\n";
    for (const Case& c : std::vector<Case>(shape.cases, shape.cases + shape.count)) {
      // A host that will not replace a file held open keeps no old list to
      // carry late appends from, and opens none.
      if (kWindowsHost && c.plan == "open:files.bbs:2:5") continue;
      SCOPED_TRACE(std::string(shape.what) + ": " + c.plan);
      TempBoard board;
      board.WriteSettings();
      board.Write("areas.lst", "AREA\r\n");
      board.Write("AREA/files.bbs", old_list);
      board.Write("log.txt", "12/16/26 10:00 Node 1 logon\r\n12/16/26 10:01 Sent FOO.ZIP\r\n");
      board.WriteStamp(3, 15, 1993, 14, 30, 15);
      InProcessRun run = RunFaulty(board, c.plan);
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(run.output, (c.echoed ? echo : "") + Report(c.status, c.place));
      EXPECT_TRUE(SameBytes(board.Read("AREA/files.bbs"), c.list_raised ? new_list : old_list));
      EXPECT_EQ(board.List("AREA"), std::vector<std::string>{"files.bbs"});
      EXPECT_EQ(board.Read("zdlast.run"), StampBytes(3, 15, 1993, 14, 30, 15));

      // The next run counts the download once in all: again when the line
      // was not written, not again when it was.
      InProcessRun again = RunWith(board);
      EXPECT_EQ(again.status, 0) << again.output;
      EXPECT_TRUE(SameBytes(board.Read("AREA/files.bbs"), new_list));
      EXPECT_EQ(board.List("AREA"), std::vector<std::string>{"files.bbs"});
    }
  }
}

// The record's own failures: reading it, and finding it damaged.
TEST(FaultInjectionTest, ProgressRecordFailures) {
  TempBoard board;
  board.WriteSettings();
  board.Write("areas.lst", "AREA\r\n");
  board.Write("AREA/files.bbs", "FOO.ZIP      [07] A nice file\r\n");
  board.Write("log.txt", "12/16/26 10:01 Sent FOO.ZIP\r\n");
  board.WriteStamp(3, 15, 1993, 14, 30, 15);
  ASSERT_EQ(RunWith(board).status, 0);
  ASSERT_TRUE(board.Exists("zdlast.pos"));
  InProcessRun run = RunFaulty(board, "read:zdlast.pos:1:100");
  EXPECT_EQ(run.status, 100);
  EXPECT_EQ(run.output, Report(100, "0006:0001"));
  EXPECT_EQ(board.Read("AREA/files.bbs"), "FOO.ZIP      [08] A nice file\r\n");
}

// files.bak is made beside the list it replaces, whatever form the area takes
// (the journal is renamed into place first, the copy second):
// a rename into another folder could cross file systems and fail.
TEST(FaultInjectionTest, BackupIsMadeBesideTheList) {
  if (kWindowsHost) GTEST_SKIP() << "symbolic links: Windows lets only privileged users make them";
  struct Case {
    std::string area_line;  // "@" stands for the board's own folder
    std::string backup;     // where the complete new list is left
  } cases[] = {
      {"AREA", "AREA/files.bak"},         // a DOS folder
      {"AREA\\", "AREA/files.bak"},       // with its backslash
      {"@/AREA/", "AREA/files.bak"},      // a host path
      {"@/AREA", "AREA/files.bak"},       // without its slash
      {"LINKED", "SHARED/files.bak"},     // a linked list
      {"@/LINKED/", "SHARED/files.bak"},  // through a host path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area_line);
    TempBoard board;
    board.WriteSettings();
    std::string area = c.area_line;
    if (area[0] == '@') area = board.dir() + area.substr(1);
    board.Write("areas.lst", area + "\r\n");
    // The line gets its first counter, so the list is copied.
    board.Write("AREA/files.bbs", "FOO.ZIP      A nice file\r\n");
    board.Write("SHARED/common.lst", "FOO.ZIP      A nice file\r\n");
    board.MakeDir("LINKED");
    ASSERT_EQ(symlink("../SHARED/common.lst", board.Path("LINKED/files.bbs").c_str()), 0);
    board.Write("log.txt", "12/16/26 10:01 Sent FOO.ZIP\r\n");
    board.WriteStamp(3, 15, 1993, 14, 30, 15);
    // Where the copy is when the list is replaced by it.
    std::string copy;
    InProcessRun run = RunWith(board, [&](TestEnv& env) {
      env.faults.At("replace", "", 2, [&](const FileOperation&) {
        copy = board.Exists(c.backup) ? board.Read(c.backup) : "";
        return 0;
      });
    });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(copy, "FOO.ZIP      [01] A nice file\r\n");
    EXPECT_FALSE(board.Exists("files.bak"));
  }
}

// ---- A board that is live --------------------------------------------------

// Another node that takes no lock changes the list while the run reads or
// writes it: an upload appended, or the list written anew. What the other
// node wrote must survive in its place, the line be raised where it stands
// now, and the download count once.
TEST(LiveBoardTest, ListChangedDuringTheRewrite) {
  const std::string list = "FOO.ZIP      [07] A nice file\r\nBAR.ZIP      [02] Another\r\n";
  const std::string upload = "NEW.ZIP      Uploaded on node 2\r\n";
  const std::string raised = "FOO.ZIP      [08] A nice file\r\nBAR.ZIP      [02] Another\r\n";
  const std::string echo = " FOO.ZIP      [08] A nice file\n";
  struct Moment {
    std::string operation, part;
    long nth;
  };
  struct Case {
    std::vector<Moment> moments;  // when the other node writes
    bool append;                  // or writes the list anew
    std::string text;
    std::string want;
    int updated;
  } cases[] = {
      // An upload while the list is searched, as the line is checked, as the
      // journal is stored, after the line is written, and at two of these.
      {{{"read", "files.bbs", 1}}, true, upload, raised + upload, 1},
      {{{"read", "files.bbs", 2}}, true, upload, raised + upload, 1},
      {{{"sync", "zdlast.pos.", 1}}, true, upload, raised + upload, 1},
      {{{"sync", "files.bbs", 1}}, true, upload, raised + upload, 1},
      {{{"read", "files.bbs", 2}, {"sync", "zdlast.pos.", 1}}, true, upload, raised + upload + upload, 1},
      // The list written anew, between the check and the write, with the
      // line moved down, or taken out.
      {{{"sync", "zdlast.pos.", 1}}, false, upload + list, upload + raised, 1},
      {{{"sync", "zdlast.pos.", 1}}, false, "BAR.ZIP      [02] Another\r\n", "BAR.ZIP      [02] Another\r\n", 0},
  };
  for (const auto& c : cases) {
    TempBoard board;
    board.WriteSettings();
    board.Write("areas.lst", "AREA\r\n");
    board.Write("AREA/files.bbs", list);
    board.Write("log.txt", "12/16/26 10:01 Sent FOO.ZIP\r\n");
    SCOPED_TRACE(c.moments[0].operation + " " + c.moments[0].part + (c.append ? " append" : " write"));
    InProcessRun run = RunWith(board, [&](TestEnv& env) {
      for (const Moment& m : c.moments) {
        env.faults.At(m.operation, m.part, m.nth, [&](const FileOperation&) {
          if (c.append) {
            AppendTo(board.Path("AREA/files.bbs"), c.text);
          } else {
            board.Write("AREA/files.bbs", c.text);
          }
          return 0;
        });
      }
    });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, echo + kClosingBanner + " " + std::to_string(c.updated) + " Files Updated ....\n");
    EXPECT_EQ(board.Read("AREA/files.bbs"), c.want);
  }
}

// ---- Every operation of a small run, one at a time --------------------------

constexpr ModelBoardShape kSweepShape{2, 4, 8, 7};

// The error a failing operation is given: what the disk would report for it.
int ErrorFor(const std::string& operation) {
  if (operation == "write" || operation == "sync") return 101;
  if (operation == "read") return 100;
  return 5;
}

// After a run that stopped at some point: every list is whole, the console
// showed the first raised lines in order (each is shown when found, before
// its list is written), the stamp is the previous one, and a complete run
// then counts every download exactly once.
void ExpectStoppedCleanly(const TempBoard& board, const ModelBoard& model, const InProcessRun& run,
                          const std::string& last_line, bool stamp_in_place = false) {
  ASSERT_TRUE(model.EachListWhole(model.ReadLists())) << "a list is not whole";
  std::vector<std::string> lines = OutputLines(run.output);
  if (!last_line.empty()) {
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(last_line))) << lines.back();
    lines.pop_back();
  }
  ASSERT_LE(lines.size(), model.Echoes().size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], model.Echoes()[i]);
  if (!stamp_in_place) {
    EXPECT_EQ(board.Read("zdlast.run"), model.OriginalStamp());
  }

  InProcessRun again = RunWith(board);
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(model.ReadLists(), model.Complete()) << "a download counted other than once";
  EXPECT_EQ(board.Read("zdlast.run").size(), 6u);
  EXPECT_NE(board.Read("zdlast.run"), model.OriginalStamp());
  EXPECT_EQ(model.Leftovers(), std::vector<std::string>());
}

// The board's log rotated since a run that read its first line (which
// raises nothing): the rest of the log is half in log.txt.1, the file the
// rotation renamed, and half in a new log.txt. A run finishes the one and
// counts the other, the model's raises in the same order. The stamp is put
// back, as the record decides.
void RotateBeforeTheRun(const TempBoard& board, const ModelBoard& model) {
  namespace fs = std::filesystem;
  std::string log = board.Read("log.txt");
  size_t first = log.find('\n') + 1;
  std::vector<size_t> starts;
  for (size_t at = first; at < log.size(); at = log.find('\n', at) + 1) starts.push_back(at);
  size_t half = starts[starts.size() / 2];
  board.Write("log.txt", log.substr(0, first));
  ASSERT_EQ(RunWith(board).status, 0);
  board.Write("zdlast.run", model.OriginalStamp());
  AppendTo(board.Path("log.txt"), log.substr(first, half - first));
  fs::rename(board.Path("log.txt"), board.Path("log.txt.1"));
  board.Write("log.txt", log.substr(half));
}

// The board's first area away during a run that read the first half of the
// log, so that every send in it was kept; the area is back, and the log has
// its second half. A run counts the kept sends first, then the log: the
// model's raises in the same order.
void KeepSendsBeforeTheRun(const TempBoard& board, const ModelBoard& model) {
  namespace fs = std::filesystem;
  std::string log = board.Read("log.txt");
  size_t half = log.size() / 2;
  half = log.find('\n', half) + 1;
  board.Write("log.txt", log.substr(0, half));
  fs::rename(board.Path(ModelBoard::AreaDir(0)), board.Path(ModelBoard::AreaDir(0) + ".away"));
  ASSERT_EQ(RunWith(board).status, 0);
  fs::rename(board.Path(ModelBoard::AreaDir(0) + ".away"), board.Path(ModelBoard::AreaDir(0)));
  ASSERT_EQ(model.ReadLists(), model.After(0)) << "a send was counted while its area was away";
  board.Write("zdlast.run", model.OriginalStamp());
  AppendTo(board.Path("log.txt"), log.substr(half));
}

// What was done to the board since its last run, for the sweeps.
enum class Before { kNothing, kRotated, kKept };

const char* Described(Before before) {
  switch (before) {
    case Before::kRotated:
      return ", the log rotated since the last run";
    case Before::kKept:
      return ", sends kept for an area that was away";
    default:
      return "";
  }
}

void Prepare(const TempBoard& board, const ModelBoard& model, Before before) {
  if (before == Before::kRotated) RotateBeforeTheRun(board, model);
  if (before == Before::kKept) KeepSendsBeforeTheRun(board, model);
}

std::vector<FileOperation> SweepOperations(Before before = Before::kNothing) {
  TempBoard board;
  ModelBoard model(board, kSweepShape);
  Prepare(board, model, before);
  std::vector<FileOperation> operations = TraceRun(board);
  EXPECT_EQ(model.ReadLists(), model.Complete());
  return operations;
}

TEST(FaultSweepTest, EveryFileOperationFailsInTurn) {
  std::vector<FileOperation> operations = SweepOperations();
  int stopped = 0, passed_over = 0;
  for (size_t i = 0; i < operations.size(); ++i) {
    const FileOperation& op = operations[i];
    // The attribute query reports no error, only "not a plain file": making
    // it fail is a missing list or stamp, which other tests cover.
    if (op.name == "stat") continue;
    SCOPED_TRACE("operation " + std::to_string(i + 1) + ": " + op.name + " " + op.path);
    TempBoard board;
    ModelBoard model(board, kSweepShape);
    int code = ErrorFor(op.name);
    InProcessRun run = RunWith(board, [&](TestEnv& env) {
      env.faults.AtNth(static_cast<long>(i + 1), [code](const FileOperation&) { return code; });
    });
    if (run.status == 0) {
      // A failure the run may pass over: letting go of a file it only read,
      // or looking at why an area was passed over, which only words the
      // summary. Nothing may be lost by it.
      bool summary_look = op.name == "lstat" && op.path.ends_with("\\.");
      EXPECT_TRUE(op.name == "close" || summary_look) << "a failure reported as success";
      ++passed_over;
      InProcessRun again = RunWith(board);
      EXPECT_EQ(again.status, 0);
      EXPECT_EQ(model.ReadLists(), model.Complete());
      continue;
    }
    EXPECT_EQ(run.status, code);
    char report[64];
    std::snprintf(report, sizeof report, "Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.", code);
    // The stamp's directory is synced after the stamp is in place: failing
    // there, the run says so with the stamp already moved.
    bool stamp_in_place = op.name == "syncdir" && op.path.find("zdlast.run") != std::string::npos;
    ExpectStoppedCleanly(board, model, run, report, stamp_in_place);
    ++stopped;
  }
  std::printf("[ sweep    ] %zu file operations failed in turn: %d stopped the run, %d were passed over\n",
              operations.size(), stopped, passed_over);
}

// A kill at each operation: from there on nothing reaches the disk, as when
// the process dies there. The run then ends on a failed operation, which a
// real kill would not report.
void KilledAtEveryFileOperation(Before before) {
  std::vector<FileOperation> operations = SweepOperations(before);
  for (size_t i = 0; i < operations.size(); ++i) {
    SCOPED_TRACE("operation " + std::to_string(i + 1) + ": " + operations[i].name + " " + operations[i].path +
                 Described(before));
    TempBoard board;
    ModelBoard model(board, kSweepShape);
    Prepare(board, model, before);
    InProcessRun run = RunWith(board, [&](TestEnv& env) { env.faults.KillAtNth(static_cast<long>(i + 1)); });
    if (board.Read("zdlast.run") != model.OriginalStamp()) {
      // Stopped after the stamp was in place: the run was complete.
      EXPECT_EQ(model.ReadLists(), model.Complete());
      continue;
    }
    EXPECT_NE(run.status, 0);
    ExpectStoppedCleanly(board, model, run, "Runtime error [0-9]{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  }
  std::printf("[ sweep    ] stopped at each of %zu file operations%s\n", operations.size(), Described(before));
}

// A kill at each operation: from there on nothing reaches the disk, as when
// the process dies there; again with the log rotated since the last run,
// and with sends kept for an area that was away.
TEST(FaultSweepTest, KilledAtEveryFileOperation) {
  for (Before before : {Before::kNothing, Before::kRotated, Before::kKept}) KilledAtEveryFileOperation(before);
}

// A kill at each operation, then Ctrl-C as the next run starts, before it
// has read a line: that run stops where the first one's record said to go
// on, behind the lines the first one counted before it died. The third run
// must still know those lines done.
TEST(FaultSweepTest, KilledThenTheNextRunBrokenOffAtOnce) {
  std::vector<FileOperation> operations = SweepOperations();
  for (size_t i = 0; i < operations.size(); ++i) {
    SCOPED_TRACE("operation " + std::to_string(i + 1) + ": " + operations[i].name + " " + operations[i].path);
    TempBoard board;
    ModelBoard model(board, kSweepShape);
    RunWith(board, [&](TestEnv& env) { env.faults.KillAtNth(static_cast<long>(i + 1)); });
    InProcessRun broken_off = RunWith(board, [](TestEnv& env) { env.process.break_requested = true; });
    EXPECT_EQ(broken_off.status, 255) << broken_off.output;
    ASSERT_TRUE(model.EachListWhole(model.ReadLists())) << "a list is not whole";
    InProcessRun again = RunWith(board);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(model.ReadLists(), model.Complete()) << "a download counted other than once";
    EXPECT_EQ(model.Leftovers(), std::vector<std::string>());
  }
}

}  // namespace

namespace {

// A power cut at each operation of a small run: nothing after it reaches the
// disk, and of what came before only what was made durable is kept; what was
// written in place but not yet flushed is lost, torn, or kept whole, as a
// disk may leave it. Every list must be whole, and a complete run must then
// count every download exactly once: no raise the stamp or the record covers
// is lost, none is counted twice.
void PowerCutAtEveryFileOperation(Before before) {
  std::vector<FileOperation> operations = SweepOperations(before);
  using Unsynced = FaultFileSystem::Unsynced;
  // A rotated log and kept sends are swept with writes lost only: the two
  // other ways differ in the lists alone, which the plain sweep covers.
  for (Unsynced unsynced : {Unsynced::kLost, Unsynced::kTorn, Unsynced::kKept}) {
    if (before != Before::kNothing && unsynced != Unsynced::kLost) continue;
    int stamp_kept = 0;
    // The last cut comes after the run has ended: what it made durable must
    // hold all it counted.
    for (size_t i = 0; i <= operations.size(); ++i) {
      SCOPED_TRACE((i < operations.size()
                        ? "operation " + std::to_string(i + 1) + ": " + operations[i].name + " " + operations[i].path
                        : std::string("after the run")) +
                   ", unsynced writes " + std::to_string(static_cast<int>(unsynced)));
      TempBoard board;
      ModelBoard model(board, kSweepShape);
      Prepare(board, model, before);
      {
        TestEnv env(board.dir());
        if (i < operations.size()) env.faults.KillAtNth(static_cast<long>(i + 1));
        env.faults.unsynced_writes = unsynced;
        env.Run();
        env.faults.Kill();
        env.faults.CutPower();
      }
      if (unsynced != Unsynced::kTorn) {
        ASSERT_TRUE(model.EachListWhole(model.ReadLists())) << "a list is not whole after the power cut";
      }
      stamp_kept += board.Read("zdlast.run") == model.OriginalStamp();
      InProcessRun again = RunWith(board);
      EXPECT_EQ(again.status, 0) << again.output;
      EXPECT_EQ(model.ReadLists(), model.Complete()) << "a download counted other than once";
    }
    std::printf("[ sweep    ] the power cut at each of %zu file operations (the stamp unmoved after %d)\n",
                operations.size(), stamp_kept);
  }
}

TEST(FaultSweepTest, PowerCutAtEveryFileOperation) {
  for (Before before : {Before::kNothing, Before::kRotated, Before::kKept}) PowerCutAtEveryFileOperation(before);
}

}  // namespace
