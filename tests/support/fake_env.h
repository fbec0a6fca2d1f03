// An environment for running the program, or parts of it, inside the test
// process: the host's real file system (wrapped, so a test can make
// operations fail), and a process, clock and terminal the test controls.
#ifndef ZANDREL_TESTS_SUPPORT_FAKE_ENV_H_
#define ZANDREL_TESTS_SUPPORT_FAKE_ENV_H_

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "platform/env.h"
#include "platform/host_text.h"
#include "run/run_sequence.h"
#include "support/fault_file_system.h"

// Standard output and error kept in strings, their lines shown as a POSIX
// host shows them; the environment, the program's place and the break flag
// as the test sets them.
class FakeProcess : public Process {
 public:
  bool WriteStdoutLine(std::string_view text) override {
    out += ShownBytes(text) + "\n";
    return true;
  }
  void WriteStderrLine(std::string_view text) override { err += ShownBytes(text) + "\n"; }
  bool WriteStdout(std::string_view bytes) override {
    out.append(bytes);
    return true;
  }
  std::string_view LineEnd() const override { return "\n"; }
  bool StdoutIsTerminal() override { return false; }
  bool StdinIsTerminal() override { return stdin_is_terminal; }
  std::string_view EndOfInputKeys() const override { return "Ctrl-D"; }
  const char* GetEnv(const char* name) override;
  bool ProgramPath(std::string& path) override;
  void StartBreakWatch() override {}
  const std::atomic<bool>& BreakFlag() override { return break_requested; }

  std::string out;
  std::string err;
  std::map<std::string, std::string> vars;
  std::string program_path;  // host form; empty: the system does not say
  std::atomic<bool> break_requested{false};
  bool stdin_is_terminal = false;
};

// A clock that shows what the test sets and moves only when asked to sleep.
class FakeClock : public Clock {
 public:
  ClockReading Now() override { return now; }
  uint64_t MonotonicMillis() override { return millis; }
  void SleepMillis(int n) override { millis += static_cast<uint64_t>(n); }

  ClockReading now{2026, 12, 16, 10, 30, 0};
  uint64_t millis = 0;
};

// No terminal: the run writes plain lines.
class NoTerminal : public Terminal {
 public:
  bool Size(int&, int&) override { return false; }
  bool Open() override { return false; }
  bool HasColours() override { return false; }
  void Show(crt::TextScreen&) override {}
  void Close() override {}
};

// Everything a run in the test process needs, for a board kept in `dir`: the
// program file is taken to lie there (as ZANDREL_HOME would say), and the run
// works in that directory, so relative paths in the settings lead into it.
class TestEnv {
 public:
  explicit TestEnv(const std::string& dir, const DriveMap& drives = DriveMap());

  Env env() { return Env{faults, clock, process, terminal}; }
  // RunZandrel on this environment; its exit status.
  int Run(RunMode mode = RunMode::kCount);

  std::unique_ptr<FileSystem> host_files;
  FaultFileSystem faults;
  FakeProcess process;
  FakeClock clock;
  NoTerminal terminal;

 private:
  std::string dir_;
};

#endif  // ZANDREL_TESTS_SUPPORT_FAKE_ENV_H_
