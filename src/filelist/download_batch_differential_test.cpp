// Random boards and logs counted twice: by a batch whose lookups keep what
// they read between lookups, and by one whose lookups read every file afresh.
// The board changes between lookups as a live one does (uploads, lists
// rewritten, moved, removed, areas added and taken out). Both must echo the
// same lines, leave the same bytes on disk and report the same. Lists and area
// lists end their lines as DOS, Linux or an old Mac editor left them, or in a
// mix of the three: where a kept line starts must be right for every end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filelist/download_batch.h"
#include "support/captured_events.h"
#include "support/fake_env.h"
#include "support/recording_journal.h"
#include "support/temp_board.h"
#include "test_host.h"

namespace {

// One copy of the board, on drive C:, and a batch counting on it.
struct Twin {
  explicit Twin(bool keep, size_t budget) {
    DriveMap drives;
    drives.root['C' - 'A'] = board.dir();
    files = NewHostFileSystem(drives);
    run.Settings.CounterTemplate = ShortText("[00]");
    run.Settings.AreaListPath = ShortText("C:\\AREAS.LST");
    batch = std::make_unique<DownloadBatch>(run, *files, console, clock, journal, &summary);
    batch->KeepListsBetweenLookups(keep, budget);
  }

  TempBoard board;
  std::unique_ptr<FileSystem> files;
  CapturedEvents console;
  FakeClock clock;
  RunState run;
  RecordingJournal journal;
  RunSummary summary;
  std::unique_ptr<DownloadBatch> batch;
};

const char* const kNames[] = {"ALPHA.ZIP", "BETA.ARJ", "GAMMA.LZH", "DELTA.ZIP", "EPS-1.ZIP", "#1.ZIP",
                              "MORE",      "-",        "LONG.ZIP",  "Q1.ZIP",    "Q2.ZIP",    "Q3.ZIP"};
constexpr int kAreas = 6;

// Makes the boards and their changes, the same for both twins.
class BoardMaker {
 public:
  explicit BoardMaker(unsigned seed) : random_(seed) {}

  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool OneIn(int n) { return Below(n) == 0; }
  std::string Name() { return kNames[Below(static_cast<int>(std::size(kNames)))]; }

  std::string ListLine() {
    switch (Below(12)) {
      case 0:
        return std::string(17, ' ') + (OneIn(2) ? "more of the description" : "| continued");
      case 1:
        return OneIn(2) ? "" : "   ";
      case 2:
        return Name() + "   " + std::string(static_cast<size_t>(250 + Below(60)), 'L');
      case 3:
        return "MY_" + Name() + " [01] no name holds this word";
      default:
        break;
    }
    std::string name = Name();
    if (OneIn(4)) {
      for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else if (OneIn(6) && name[0] == 'A') {
      name[0] = '\x83';  // the DOS upper case of 0x83 is an A
    }
    std::string line = (OneIn(8) ? "  " : "") + name;
    line += std::string(line.size() < 13 ? 13 - line.size() : 1, ' ');
    const char* counters[] = {"[07] ", "", "[99] ", "[Shareware] ", "[5]", "[0012] ", "[03]"};
    line += counters[Below(static_cast<int>(std::size(counters)))];
    return line + "Some file " + std::to_string(Below(1000));
  }
  // How a file's lines end: the same end throughout, as one editor leaves
  // them, or each line's own.
  enum class Ends { kCRLF, kLF, kCR, kMixed };
  Ends FileEnds() {
    switch (Below(6)) {
      case 0:
        return Ends::kLF;
      case 1:
        return Ends::kCR;
      case 2:
        return Ends::kMixed;
      default:
        return Ends::kCRLF;
    }
  }
  std::string LineEnd(Ends ends) {
    switch (ends) {
      case Ends::kLF:
        return "\n";
      case Ends::kCR:
        return "\r";
      case Ends::kMixed:
        return Below(3) == 0 ? "\n" : Below(2) == 0 ? "\r" : "\r\n";
      default:
        return "\r\n";
    }
  }
  std::string List() {
    Ends ends = FileEnds();
    std::string list;
    int lines = Below(12);
    for (int i = 0; i < lines; ++i) list += ListLine() + (i + 1 < lines || !OneIn(5) ? LineEnd(ends) : "");
    if (OneIn(10)) list += "\x1a" + ListLine() + LineEnd(ends);
    return list;
  }
  std::string AreaList() {
    Ends ends = FileEnds();
    std::string text;
    for (int i = 0; i < kAreas + 2; ++i) {
      int area = Below(kAreas + 1);  // the last is an area with no directory
      text += "C:\\A" + std::to_string(area) + (OneIn(3) ? "\\" : "") + (OneIn(4) ? " Uploads" : "") + LineEnd(ends);
      if (OneIn(8)) text += LineEnd(ends);
    }
    return text;
  }
  // The end of a line added to a file, whatever ends its others: an editor
  // on another host may append to it.
  std::string AppendedEnd() { return LineEnd(FileEnds()); }

 private:
  std::mt19937 random_;
};

class DifferentialTest : public ::testing::Test {
 protected:
  // What is done to both boards alike.
  void Write(const std::string& relative, const std::string& bytes) {
    for (Twin* twin : twins) twin->board.Write(relative, bytes);
    Touch(relative);
  }
  void Append(const std::string& relative, const std::string& bytes) {
    for (Twin* twin : twins) std::ofstream(twin->board.Path(relative), std::ios::binary | std::ios::app) << bytes;
    Touch(relative);
  }
  // A change the board makes must give the file an identity it never had. A
  // second write in the same tick of the file system's clock, keeping the
  // size, would not (see README): each change gets a moment of its own.
  void Touch(const std::string& relative) {
    ++moments;
    for (Twin* twin : twins) {
      std::error_code ignored;
      std::filesystem::last_write_time(
          twin->board.Path(relative),
          std::filesystem::file_time_type::clock::now() - std::chrono::hours(48) + std::chrono::seconds(moments),
          ignored);
    }
  }
  void Remove(const std::string& relative) {
    for (Twin* twin : twins) std::filesystem::remove_all(twin->board.Path(relative));
  }
  void Link(const std::string& target, const std::string& relative) {
    for (Twin* twin : twins) {
      std::filesystem::create_directories(twin->board.Path(relative.substr(0, relative.rfind('/'))));
      ASSERT_EQ(symlink(target.c_str(), twin->board.Path(relative).c_str()), 0);
    }
  }
  void Rename(const std::string& from, const std::string& to) {
    for (Twin* twin : twins) {
      std::error_code refused;  // over a directory: both boards keep it
      std::filesystem::rename(twin->board.Path(from), twin->board.Path(to), refused);
    }
  }

  static std::string ListOf(int area) { return "A" + std::to_string(area) + "/files.bbs"; }

  // Writes a board: the area list, lists in most areas, an area with a
  // directory but no list, one whose files.bbs is a directory, and one whose
  // list is a link to another's.
  void MakeBoard(BoardMaker& make) {
    Write("AREAS.LST", make.AreaList());
    for (int a = 0; a < kAreas; ++a) {
      switch (make.Below(8)) {
        case 0:
          for (Twin* twin : twins) twin->board.MakeDir("A" + std::to_string(a));
          break;
        case 1:
          for (Twin* twin : twins) twin->board.MakeDir(ListOf(a));
          break;
        case 2:
          // Windows lets only privileged users make links: a list of its own.
          if (!kWindowsHost) {
            Write("SHARED/common.lst", make.List());
            Link("../SHARED/common.lst", ListOf(a));
            break;
          }
          [[fallthrough]];
        default:
          Write(ListOf(a), make.List());
      }
    }
  }

  // Commits both batches.
  void Commit() {
    Status kept = twins[0]->batch->Commit(), afresh = twins[1]->batch->Commit();
    ASSERT_EQ(kept.code(), afresh.code()) << kept.reason() << " / " << afresh.reason();
  }

  // A change of a live board, made to both.
  void Change(BoardMaker& make) {
    int area = make.Below(kAreas);
    std::string list = ListOf(area);
    bool is_list = std::filesystem::is_regular_file(twins[0]->board.Path(list));
    switch (make.Below(9)) {
      case 0:
      case 1:
        if (is_list) Append(list, make.ListLine() + make.AppendedEnd());
        return;
      case 2:
        if (is_list) Write(list, make.List());
        return;
      case 3:
        if (is_list) {
          // A counter raised in place: the same size.
          std::string bytes = twins[0]->board.Read(list);
          size_t digit = bytes.find_first_of("0123456789");
          if (digit == std::string::npos) return;
          bytes[digit] = bytes[digit] == '9' ? '0' : static_cast<char>(bytes[digit] + 1);
          Write(list, bytes);
        }
        return;
      default:
        break;
    }
    // What removes or moves a list waits until no raise of it is pending, as
    // a node's would wait for the list's lock.
    Commit();
    switch (make.Below(5)) {
      case 0:
        Write("AREAS.LST", make.AreaList());
        return;
      case 1:
        Append("AREAS.LST", "C:\\A" + std::to_string(area) + make.AppendedEnd());
        return;
      case 2:
        Remove(list);
        return;
      case 3:
        Write("A" + std::to_string(area) + "/files.new", make.List());
        Rename("A" + std::to_string(area) + "/files.new", list);
        return;
      default:
        if (!is_list) Write(list, make.List());
    }
  }

  // Every file of the board: its path, and its bytes or where it links to.
  static std::map<std::string, std::string> Files(const Twin& twin) {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(twin.board.dir())) {
      std::string path = entry.path().string().substr(twin.board.dir().size());
      if (entry.is_symlink()) {
        found[path] = "-> " + std::filesystem::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        found[path] = twin.board.Read(path.substr(1));
      } else {
        found[path] = "(directory)";
      }
    }
    return found;
  }
  // The summary's lines, with the board's own place on the host left out.
  static std::string Summary(const Twin& twin) {
    std::string text;
    for (const auto& [name, count] : twin.summary.unlisted) text += "unlisted " + name + " " + std::to_string(count);
    for (const auto& area : twin.summary.missing_directories) text += "\nno directory " + area;
    for (const auto& area : twin.summary.missing_lists) text += "\nno list " + area;
    for (const auto& [line, count] : twin.summary.unraisable) {
      std::string where = line;
      std::string host = twin.board.dir();
      for (char& c : host) c = c == '/' ? '\\' : c;
      if (where.rfind(host, 0) == 0) where = "@" + where.substr(host.size());
      text += "\nunraisable " + where + " " + std::to_string(count);
    }
    return text;
  }

  // Counts a random board through both twins; the budget is the kept
  // lookups' memory.
  void CountBoth(unsigned seed, size_t budget) {
    Twin kept(true, budget), afresh(false, budget);
    twins = {&kept, &afresh};
    BoardMaker make(seed);
    MakeBoard(make);
    int steps = 40 + make.Below(40);
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      int what = make.Below(10);
      if (what < 6) {
        std::string name = make.OneIn(8) ? "NONE" + std::to_string(step) + ".ZIP" : make.Name();
        bool raised_kept = false, raised_afresh = false;
        Status s1 = kept.batch->RecordDownload(ShortText(name), raised_kept);
        Status s2 = afresh.batch->RecordDownload(ShortText(name), raised_afresh);
        ASSERT_EQ(s1.code(), s2.code()) << name << ": " << s1.reason() << " / " << s2.reason();
        ASSERT_EQ(s1.place(), s2.place()) << name;
        if (!s1.ok()) break;  // both failed alike: the run would end here
        ASSERT_EQ(raised_kept, raised_afresh) << name;
        ASSERT_EQ(kept.console.Take(), afresh.console.Take()) << name;
      } else if (what < 8) {
        Change(make);
      } else if (what == 8) {
        Commit();
      } else {
        for (Twin* twin : twins) twin->clock.SleepMillis(60);
      }
      if (HasFatalFailure()) return;
    }
    Status s1 = kept.batch->Finish(), s2 = afresh.batch->Finish();
    ASSERT_EQ(s1.code(), s2.code());
    EXPECT_EQ(kept.run.TargetCount, afresh.run.TargetCount);
    EXPECT_EQ(kept.run.HitCount, afresh.run.HitCount);
    EXPECT_EQ(Summary(kept), Summary(afresh));
    EXPECT_EQ(Files(kept), Files(afresh));
    raised += kept.run.HitCount;
  }

  std::vector<Twin*> twins;
  int moments = 0;
  int raised = 0;
};

// ZANDREL_TEST_SEED=N repeats one board.
unsigned FirstSeed() {
  const char* seed = std::getenv("ZANDREL_TEST_SEED");
  return seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20261216u;
}

TEST_F(DifferentialTest, KeptAndAfreshCountAlike) {
  const unsigned first = FirstSeed();
  const int boards = std::getenv("ZANDREL_TEST_SEED") ? 1 : 40;
  std::printf("[ seeds    ] %u to %u\n", first, first + boards - 1);
  for (int b = 0; b < boards && !HasFatalFailure(); ++b) {
    SCOPED_TRACE("seed " + std::to_string(first + b));
    CountBoth(first + static_cast<unsigned>(b), LookupMemory::kDefaultBudget);
  }
  EXPECT_GT(raised, 100) << "the boards raise counters";
}

// With budgets too small for the lists, some are left out and read afresh;
// with the smallest, the area list too.
TEST_F(DifferentialTest, KeptWithinASmallBudget) {
  const unsigned first = FirstSeed() + 1000;
  const int boards = std::getenv("ZANDREL_TEST_SEED") ? 1 : 21;
  const size_t budgets[] = {300, 1000, 3000};
  std::printf("[ seeds    ] %u to %u\n", first, first + boards - 1);
  for (int b = 0; b < boards && !HasFatalFailure(); ++b) {
    SCOPED_TRACE("seed " + std::to_string(first + b));
    CountBoth(first + static_cast<unsigned>(b), budgets[b % 3]);
  }
}

}  // namespace
