// The running process as the program sees it: its standard streams, its
// environment, where its own files are kept, and the break signals.
#ifndef ZANDREL_PLATFORM_PROCESS_H_
#define ZANDREL_PLATFORM_PROCESS_H_

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "base/short_text.h"
#include "base/status.h"

class Process {
 public:
  virtual ~Process() = default;

  // A line of standard output and its line end (LineEnd), unbuffered, in one
  // write. A line may hold what the board's files gave (a raised list line,
  // a sent name, a path), so it is written as ShownCharacter shows it: no
  // control byte in it reaches the terminal as itself. False when not all of
  // it could be written (a full disk, a closed pipe).
  virtual bool WriteStdoutLine(std::string_view text) = 0;
  // The same for standard error, whose lines end in "\n" on every host: what
  // a person should read beside the output, explanations, warnings, waiting
  // for another run.
  virtual void WriteStderrLine(std::string_view text) = 0;
  // Straight to standard output, unbuffered, whole, controls and all: only
  // for the program's own texts (--help), never for one a board's file gave.
  virtual bool WriteStdout(std::string_view bytes) = 0;
  // The host's own line end for plain console output ("\n" on POSIX).
  virtual std::string_view LineEnd() const = 0;
  virtual bool StdoutIsTerminal() = 0;
  // True when standard input is a terminal: a log read from it waits for a
  // person to type it.
  virtual bool StdinIsTerminal() = 0;
  // How a person ends input typed at the terminal, for messages.
  virtual std::string_view EndOfInputKeys() const = 0;
  // The kind of terminal standard output is, as TERM names it on POSIX
  // ("dumb" asks for plain lines); nullptr when none is named. A host with a
  // console of its own names that.
  virtual const char* TerminalType() { return GetEnv("TERM"); }

  // The value of an environment variable, or nullptr.
  virtual const char* GetEnv(const char* name) = 0;

  // The full path of the program file in DOS form ('\' separators). When
  // ZANDREL_HOME is set, a program file in that directory is reported instead,
  // so one installed binary can serve a board kept elsewhere. False when the
  // system does not say. On Windows it is the host's own long form
  // ("\\?\C:\BBS\zandrel.exe"), which no drive mapping moves.
  virtual bool ProgramPath(std::string& path) = 0;

  // True when this process has the superuser's powers: it could read and
  // write what the board's own user may not.
  virtual bool Privileged() { return false; }
  // Makes this process, for good, the user numbered `user`: that user's
  // group (`group` when the host knows no such user) and supplementary
  // groups, and no way back. `name` is the user's name, for messages. Fails
  // (5) when the host refuses.
  virtual Status BecomeUser(uint64_t user, uint64_t group, std::string* name) {
    (void)user;
    (void)group;
    (void)name;
    return Status::IoError(kAccessDenied, "switch user", "", "", "this host has no users to switch to");
  }

  // Ctrl-C and termination signals only set a flag, so the run stops at a safe
  // point (never inside a list's rewrite). Before StartBreakWatch they act as
  // the host's default.
  virtual void StartBreakWatch() = 0;
  // The flag; the run looks at it for every log line, so it is read in place.
  virtual const std::atomic<bool>& BreakFlag() = 0;
  bool BreakRequested() { return BreakFlag().load(std::memory_order_relaxed); }
};

// This process. `argv0` is how the program was started, for hosts that do not
// otherwise say where the program file is.
std::unique_ptr<Process> NewHostProcess(const char* argv0);

#endif  // ZANDREL_PLATFORM_PROCESS_H_
