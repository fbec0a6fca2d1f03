#include <windows.h>

#include <atomic>
#include <map>
#include <string>

#include "platform/break_flag.h"
#include "platform/host_text.h"
#include "platform/process.h"

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// What the console's control handler touches: the one flag it sets, lock-free.
std::atomic<bool> break_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Runs on a thread of its own that Windows starts for the event. Ctrl-C and
// Ctrl-Break only set the flag, so the run stops at a safe point. Closing
// the window (or logging off, or shutting down) ends the process once the
// handler returns, so the handler holds on while the run reaches that point
// and exits; Windows ends it all the same after a few seconds.
BOOL WINAPI OnControl(DWORD event) {
  break_requested.store(true, std::memory_order_relaxed);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

std::string Utf8(const wchar_t* text, size_t n) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), n));
}

// A full path in the form the file layer takes as the host's own, beyond any
// drive mapping: "\\?\C:\BBS\zandrel.exe". A board kept under a DOS emulator
// maps its C: elsewhere, and the program's own C: must not follow it.
std::string HostOwnForm(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::string();
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  if (full.rfind(L"\\\\", 0) != 0) full = L"\\\\?\\" + full;
  return Utf8(full.data(), full.size());
}

std::wstring ModuleFileName() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return std::wstring();
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

bool WriteToConsole(HANDLE h, std::u16string_view wide) {
  const wchar_t* p = reinterpret_cast<const wchar_t*>(wide.data());
  size_t left = wide.size();
  while (left > 0) {
    DWORD done = 0;
    if (!WriteConsoleW(h, p, static_cast<DWORD>(left < 8192 ? left : 8192), &done, nullptr) || done == 0) return false;
    p += done;
    left -= done;
  }
  return true;
}

bool WriteToFile(HANDLE h, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD done = 0;
    // A closed pipe or full disk: nowhere left to report to.
    if (!WriteFile(h, p, static_cast<DWORD>(left < (1u << 30) ? left : (1u << 30)), &done, nullptr) || done == 0) {
      return false;
    }
    p += done;
    left -= done;
  }
  return true;
}

// To a console, the bytes are code page 437 drawn as its glyphs, whatever
// code page the console is set to; anywhere else (a file, a pipe) they go
// as they are, as on DOS.
bool WriteAll(DWORD which, std::string_view bytes) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  if (IsConsole(h)) return WriteToConsole(h, Cp437ToUtf16(bytes));
  return WriteToFile(h, bytes);
}

// A line as ShownCharacter shows it: to a console every byte as its glyph,
// the controls' too, so none acts on the console; anywhere else its bytes,
// a control as '?'. Then the line end, in the same write.
bool WriteLine(DWORD which, std::string_view text, std::string_view end) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  if (IsConsole(h)) return WriteToConsole(h, ShownGlyphs(text) + Cp437ToUtf16(end));
  return WriteToFile(h, ShownBytes(text) + std::string(end));
}

class WindowsProcess : public Process {
 public:
  bool WriteStdoutLine(std::string_view text) override { return WriteLine(STD_OUTPUT_HANDLE, text, LineEnd()); }
  void WriteStderrLine(std::string_view text) override { WriteLine(STD_ERROR_HANDLE, text, "\n"); }
  bool WriteStdout(std::string_view bytes) override { return WriteAll(STD_OUTPUT_HANDLE, bytes); }

  std::string_view LineEnd() const override { return "\r\n"; }

  bool StdoutIsTerminal() override { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }
  bool StdinIsTerminal() override { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }
  std::string_view EndOfInputKeys() const override { return "Ctrl-Z and Enter on a line of its own"; }

  // The console is the terminal, whatever TERM says; but TERM=dumb still asks
  // for plain lines, as it does on POSIX.
  const char* TerminalType() override {
    const char* term = GetEnv("TERM");
    return term && *term ? term : "windows-console";
  }

  // The environment in UTF-16, given as UTF-8 like every host text here. The
  // values are kept, so the pointers stay good for the process's life.
  const char* GetEnv(const char* name) override {
    std::wstring wide_name = Wide(name);
    // The size asked for counts the closing NUL: 0 only for a variable not set.
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (n == 0) return nullptr;
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), n);
    value.resize(n);
    std::string& kept = values_[name];
    kept = Utf8(value.data(), value.size());
    return kept.c_str();
  }

  bool ProgramPath(std::string& path) override {
    std::string program;
    if (const char* home = GetEnv("ZANDREL_HOME"); home && *home) {
      std::wstring dir = Wide(home);
      if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
      program = HostOwnForm(dir + L"zandrel.exe");
    } else {
      program = HostOwnForm(ModuleFileName());
    }
    if (program.empty()) return false;
    path = program;
    return true;
  }

  void StartBreakWatch() override { SetConsoleCtrlHandler(OnControl, TRUE); }

  const std::atomic<bool>& BreakFlag() override { return break_requested; }

 private:
  static std::wstring Wide(const char* text) {
    std::u16string wide = PathToUtf16(text);
    return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
  }

  std::map<std::string, std::string> values_;
};

}  // namespace

bool HostBreakRequested() { return break_requested.load(std::memory_order_relaxed); }

std::unique_ptr<Process> NewHostProcess(const char*) { return std::make_unique<WindowsProcess>(); }
