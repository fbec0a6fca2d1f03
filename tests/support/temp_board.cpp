/*
 * Puts files on a test board, reads them back and runs the program on it. Paths are relative to
 * the board with forward slashes, and turn into host paths just before a file is touched. Contents
 * pass through in binary, so CRLF line ends and stamp bytes stay exact on every host. The run
 * methods all go through Spawn, and those that return a RunResult also feed the input and wait.
 */
#include "support/temp_board.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "settings/date_time.h"
#include "settings/last_run.h"

#ifndef ZANDREL_BINARY
#define ZANDREL_BINARY "zandrel"
#endif

namespace {

// Board paths are UTF-8, which a narrow path does not carry on Windows.
std::filesystem::path HostPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

}  // namespace

// The length is given explicitly because the record may contain zero bytes, which would end a C
// string early.
std::string StampBytes(int month, int day, int year, int hours, int minutes, int seconds) {
  RunStamp stamp{DayNumberOf(day, month, year), DayTimeOf(hours, minutes, seconds)};
  uint8_t record[6];
  EncodeRunStamp(stamp, record);
  return std::string(reinterpret_cast<char*>(record), 6);
}

// Creates the directory part first, since opening a stream does not: "AREAS/A1/files.bbs" makes
// AREAS/A1. An existing file is replaced.
void TempBoard::Write(const std::string& relative, const std::string& bytes) const {
  size_t slash = relative.rfind('/');
  if (slash != std::string::npos) MakeDir(relative.substr(0, slash));
  std::ofstream out(HostPath(Path(relative)), std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A missing file reads as an empty string, the same as an empty one; use Exists to tell them
// apart.
std::string TempBoard::Read(const std::string& relative) const {
  std::ifstream in(HostPath(Path(relative)), std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Keys are relative paths in UTF-8 with forward slashes, so snapshots taken before and after a run
// compare directly. Directories and links get a marker as their value, so one that appears or goes
// shows up too.
std::map<std::string, std::string> TempBoard::Snapshot() const {
  std::map<std::string, std::string> held;
  std::filesystem::path root = HostPath(dir_);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::u8string name = entry.path().lexically_relative(root).generic_u8string();
    std::string relative(name.begin(), name.end());
    // Links are tested first because is_directory follows them: a link to a directory would
    // otherwise pass for a real one.
    if (entry.is_symlink()) {
      std::u8string target = std::filesystem::read_symlink(entry.path()).generic_u8string();
      held[relative] = "<link to " + std::string(target.begin(), target.end()) + ">";
    } else if (entry.is_directory()) {
      held[relative] = "<directory>";
    } else {
      held[relative] = Read(relative);
    }
  }
  return held;
}

std::unique_ptr<StartedRun> TempBoard::Start(const std::vector<std::pair<std::string, std::string>>& env) const {
  return Spawn({ZANDREL_BINARY}, env);
}

RunResult TempBoard::Run(const std::vector<std::pair<std::string, std::string>>& env, const std::string& input) const {
  return RunProgram({ZANDREL_BINARY}, env, input);
}

RunResult TempBoard::RunWithArguments(const std::vector<std::string>& arguments,
                                      const std::vector<std::pair<std::string, std::string>>& env) const {
  std::vector<std::string> argv = {ZANDREL_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv, env);
}

// The input goes in before Wait starts.
RunResult TempBoard::RunProgram(const std::vector<std::string>& argv,
                                const std::vector<std::pair<std::string, std::string>>& env,
                                const std::string& input) const {
  auto run = Spawn(argv, env);
  // Small inputs fit the pipe; the program reads them before it writes much.
  run->Feed(input);
  return run->Wait();
}

// "SENDID Sent" matches the word the model's activity logs put before a file name. `extra` is
// appended as it is, so it must bring its own line ends.
void TempBoard::WriteSettings(const std::string& log, const std::string& areas, const std::string& extra) const {
  Write("ZANDREL.CFG",
        "; test board\r\nLOGFILE " + log + "\r\nFLSEARCH " + areas + "\r\nCOUNTER [00]\r\nSENDID Sent\r\n" + extra);
}

void TempBoard::WriteStamp(int month, int day, int year, int hours, int minutes, int seconds) const {
  Write("zdlast.run", StampBytes(month, day, year, hours, minutes, seconds));
}
