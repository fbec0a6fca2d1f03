// A board made in a fresh temporary directory for end-to-end tests: write its
// files, run the built program on it, and read back the exact bytes it left.
// What starts a program and handles its files is the host's own
// (temp_board_posix.cpp, temp_board_windows.cpp).
#ifndef ZANDREL_TESTS_SUPPORT_TEMP_BOARD_H_
#define ZANDREL_TESTS_SUPPORT_TEMP_BOARD_H_

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
  int status = -1;  // exit status; 128+N when killed by signal N
  // Standard output and standard error with the host's line ends as "\n", so
  // one expectation serves every build.
  std::string output;
  std::string error;
  std::string raw_output;  // the bytes as written ("\r\n" line ends on Windows)
  long peak_rss_kb = 0;    // the program's peak resident memory
};

// A run started in the background, its standard input held open by the test.
class StartedRun {
 public:
  struct Host;  // the process and the test's ends of its pipes, as the host keeps them
  explicit StartedRun(std::unique_ptr<Host> host);
  ~StartedRun();
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;

  void Feed(const std::string& bytes);
  void CloseInput();
  // Waits until the program has read everything fed so far (the pipe is empty).
  void WaitUntilInputRead();
  // On Windows SIGINT is the console's Ctrl-Break and SIGKILL ends the
  // process as killed (status 128+9); it has no other signals.
  void Signal(int signal_number);
  // Reads all output, waits for the exit and returns both.
  RunResult Wait();

 private:
  std::unique_ptr<Host> host_;
  bool waited_ = false;
};

class TempBoard {
 public:
  TempBoard();
  ~TempBoard();
  TempBoard(const TempBoard&) = delete;
  TempBoard& operator=(const TempBoard&) = delete;

  const std::string& dir() const { return dir_; }
  // The host's path of a file of the board: `relative` may use '/' anywhere.
  std::string Path(const std::string& relative) const;

  // Writes `bytes` to the relative path, creating directories on the way.
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeDir(const std::string& relative) const;
  // DOS's read-only attribute: the owner's write bit on POSIX.
  void SetReadOnly(const std::string& relative) const;
  void SetWritable(const std::string& relative) const;
  // File names in the directory, sorted.
  std::vector<std::string> List(const std::string& relative = ".") const;
  // Everything the board holds, by path ('/' between directories): each
  // file's bytes, "<directory>" for a directory and "<link to TARGET>" for a
  // symbolic link. Two snapshots are equal when nothing was written, made or
  // removed in between.
  std::map<std::string, std::string> Snapshot() const;

  // Runs the program with ZANDREL_HOME set to the board and the board as the
  // working directory. `env` adds variables; `input` is fed on standard input.
  RunResult Run(const std::vector<std::pair<std::string, std::string>>& env = {}, const std::string& input = "") const;
  // As Run, with arguments on the command line.
  RunResult RunWithArguments(const std::vector<std::string>& arguments,
                             const std::vector<std::pair<std::string, std::string>>& env = {}) const;
  // Starts the program with a pipe on standard input that stays open until
  // the test closes it.
  std::unique_ptr<StartedRun> Start(const std::vector<std::pair<std::string, std::string>>& env = {}) const;
  // Starts any program that way (argv[0] is a path).
  std::unique_ptr<StartedRun> Spawn(const std::vector<std::string>& argv,
                                    const std::vector<std::pair<std::string, std::string>>& env = {}) const;
  // Runs another program the same way (argv[0] is a path).
  RunResult RunProgram(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& env = {},
                       const std::string& input = "") const;

  // A ZANDREL.CFG with the usual keys; extra lines are appended.
  void WriteSettings(const std::string& log = "log.txt", const std::string& areas = "areas.lst",
                     const std::string& extra = "") const;
  // Writes a stamp for mm/dd/yyyy hh:mm:ss.
  void WriteStamp(int month, int day, int year, int hours, int minutes, int seconds = 0) const;

 private:
  std::string dir_;
};

// The 6 bytes of a stamp record for a date and time.
std::string StampBytes(int month, int day, int year, int hours, int minutes, int seconds = 0);

#endif  // ZANDREL_TESTS_SUPPORT_TEMP_BOARD_H_
