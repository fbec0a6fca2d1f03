/*
 * Runs programs in a temporary board through the Win32 API. Spawn makes three pipes, builds a
 * command line and an environment block, and starts the process with the pipes as its standard
 * streams; the StartedRun it returns owns the test's handles. Wait closes the input, reads both
 * outputs to their end, waits for the exit and only then turns line ends into "\n". Strings are
 * kept narrow in the board and widened at each system call. The destructor ends a run that was not
 * waited for, then closes the handles Wait leaves open.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/host_text.h"
#include "support/temp_board.h"

namespace {

// wchar_t holds a UTF-16 unit on Windows, so the converted units can be taken over one for one;
// Narrow relies on the same.
std::wstring Wide(const std::string& text) {
  std::u16string wide = PathToUtf16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

std::string Narrow(const std::wstring& text) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void RemoveTree(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // Windows refuses to delete a read-only file, so the attribute is cleared before anything is
  // removed.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL | (attributes & FILE_ATTRIBUTE_DIRECTORY));
  // A directory that is a reparse point, such as a link, is not entered: the branch below removes
  // the link and leaves what it points to.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryW(path.c_str());
  } else {
    DeleteFileW(path.c_str());
  }
}

// The programs under test lie beside the test program.
std::wstring ProgramBesideThis(const std::string& name) {
  // A name with a separator or a drive is taken as it stands; a bare name gets this program's
  // directory, whose last separator the + 1 below keeps.
  if (name.find_first_of("/\\:") != std::string::npos) return Wide(name);
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + Wide(name);
}

// One argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
  // Backslashes are counted and held back, because their meaning depends on what follows: before a
  // quote they are doubled and one more escapes the quote, elsewhere they stay single. One
  // backslash and a quote thus become three backslashes and a quote.
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes stand before the closing quote, so they are doubled; otherwise the last
  // one would escape it and the argument would run on.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// This process's environment, less TERM, with ZANDREL_HOME and `env` set,
// as the block CreateProcessW takes: sorted, case-blind, as Windows keeps it.
std::wstring EnvironmentBlock(const std::string& home, const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::wstring> vars;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a row of NUL-terminated strings closed by an empty one; each step passes one
  // string and its NUL.
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) vars.emplace_back(p);
  FreeEnvironmentStringsW(block);
  // Removes every variable of that name, whatever its case, before adding the new value, so no
  // name is set twice; a null value only removes. Asking for '=' right after the name keeps TERM
  // from matching TERMINAL.
  auto set = [&](const std::wstring& name, const std::wstring* value) {
    vars.erase(std::remove_if(vars.begin(), vars.end(),
                              [&](const std::wstring& var) {
                                return var.size() > name.size() && var[name.size()] == L'=' &&
                                       CompareStringOrdinal(var.c_str(), static_cast<int>(name.size()), name.c_str(),
                                                            static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
                              }),
               vars.end());
    if (value) vars.push_back(name + L"=" + *value);
  };
  std::wstring home_value = Wide(home);
  set(L"ZANDREL_HOME", &home_value);
  set(L"TERM", nullptr);
  // Set after the two above, so `env` can override them.
  for (const auto& [name, value] : env) {
    std::wstring wide_value = Wide(value);
    set(Wide(name), &wide_value);
  }
  std::sort(vars.begin(), vars.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  std::wstring out;
  for (const auto& var : vars) out += var + L'\0';
  // Each variable already ends in a NUL; this further one closes the block.
  return out + L'\0';
}

}  // namespace

// The handles are closed in different places: input by CloseInput, which leaves null there, output
// and error by Wait, and input_reader and the two process handles by the destructor.
struct StartedRun::Host {
  PROCESS_INFORMATION process;
  HANDLE input;         // the test's end of standard input
  HANDLE input_reader;  // a copy of the program's end, to see what it has not read
  HANDLE output;
  HANDLE error;
};

StartedRun::StartedRun(std::unique_ptr<Host> host) : host_(std::move(host)) {}

TempBoard::TempBoard() {
  wchar_t temp[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  if (n == 0) throw std::runtime_error("GetTempPathW failed");
  std::wstring base(temp, n);
  // The counter is part of the name, so a name already taken leads to another try with a new one.
  // Any other error throws, which keeps the loop from running forever on a directory that cannot
  // be written.
  for (unsigned attempt = 0;; ++attempt) {
    wchar_t name[64];
    swprintf(name, 64, L"zandrel-test-%08lx%04x", GetCurrentProcessId() ^ GetTickCount(), attempt);
    if (CreateDirectoryW((base + name).c_str(), nullptr)) {
      dir_ = Narrow(base + name);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("CreateDirectoryW failed");
  }
}

TempBoard::~TempBoard() { RemoveTree(Wide(dir_)); }

std::string TempBoard::Path(const std::string& relative) const { return dir_ + "\\" + Backslashed(relative); }

bool TempBoard::Exists(const std::string& relative) const {
  return GetFileAttributesW(Wide(Path(relative)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void TempBoard::MakeDir(const std::string& relative) const {
  std::string path = Path(relative);
  // The search begins at the separator right after dir_, so the first call names the board itself
  // and fails harmlessly because it exists. For "a/b" the next ones make "a" and then, after the
  // loop, "a\b".
  for (size_t slash = path.find('\\', dir_.size()); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
    CreateDirectoryW(Wide(path.substr(0, slash)).c_str(), nullptr);
  }
  CreateDirectoryW(Wide(path).c_str(), nullptr);
}

void TempBoard::SetReadOnly(const std::string& relative) const {
  std::wstring path = Wide(Path(relative));
  // The bit is added to the attributes the file has, so the others stay; SetWritable takes out the
  // same bit alone.
  SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY);
}

void TempBoard::SetWritable(const std::string& relative) const {
  std::wstring path = Wide(Path(relative));
  SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) & ~FILE_ATTRIBUTE_READONLY);
}

std::vector<std::string> TempBoard::List(const std::string& relative) const {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  // The search takes a pattern, not a directory, hence the "\*". A directory that cannot be
  // searched gives an empty list.
  HANDLE search = FindFirstFileW((Wide(Path(relative)) + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  std::sort(names.begin(), names.end());
  return names;
}

StartedRun::~StartedRun() {
  if (!waited_) {
    // Sets the exit code to 137, the status of a killed run. The process must end before Wait,
    // which would otherwise block on its output, and its handle is closed after Wait, which still
    // uses it.
    TerminateProcess(host_->process.hProcess, 128 + 9);
    Wait();
  }
  CloseHandle(host_->input_reader);
  CloseHandle(host_->process.hProcess);
  CloseHandle(host_->process.hThread);
}

void StartedRun::Feed(const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size() && host_->input != nullptr) {
    DWORD n = 0;
    // WriteFile counts in a DWORD, so each call is held to 1 MiB (1 << 20) and the loop carries on
    // with the rest.
    DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1 << 20));
    if (!WriteFile(host_->input, bytes.data() + written, want, &n, nullptr) || n == 0) break;
    written += n;
  }
}

void StartedRun::CloseInput() {
  if (host_->input) CloseHandle(host_->input);
  // Null marks the input as closed: Feed then writes nothing and a second CloseInput does nothing.
  host_->input = nullptr;
}

void StartedRun::WaitUntilInputRead() {
  for (;;) {
    DWORD unread = 0;
    // Peeking needs a handle that can read, which the test's writing end cannot; it leaves the
    // bytes in the pipe for the program.
    if (!PeekNamedPipe(host_->input_reader, nullptr, 0, nullptr, &unread, nullptr) || unread == 0) return;
    Sleep(2);
  }
}

// Ctrl-Break reaches the program's own process group, and no other, on the
// console it shares with the test; Ctrl-C cannot be sent to one group alone.
void StartedRun::Signal(int signal_number) {
  // 2 is SIGINT. Other numbers end the process with the status a signal would give, so 15 gives
  // 143.
  if (signal_number == 2) {
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, host_->process.dwProcessId);
  } else {
    TerminateProcess(host_->process.hProcess, 128 + static_cast<UINT>(signal_number));
  }
}

RunResult StartedRun::Wait() {
  // A program that reads its input to the end can only finish once the input is closed.
  CloseInput();
  RunResult result;
  // Standard error on a thread of its own: a program that fills one pipe
  // while the test waits on the other would never finish.
  std::string raw_error;
  std::thread errors([&] {
    char buf[4096];
    DWORD n;
    while (ReadFile(host_->error, buf, sizeof buf, &n, nullptr) && n > 0) raw_error.append(buf, n);
  });
  char buf[4096];
  DWORD n;
  while (ReadFile(host_->output, buf, sizeof buf, &n, nullptr) && n > 0) result.raw_output.append(buf, n);
  CloseHandle(host_->output);
  // The thread reads host_->error and fills raw_error, so it must be done before the handle is
  // closed and the text is used.
  errors.join();
  CloseHandle(host_->error);
  WaitForSingleObject(host_->process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(host_->process.hProcess, &status);
  PROCESS_MEMORY_COUNTERS memory = {};
  // The open handle still answers for a process that has exited. The peak comes in bytes, hence
  // the division.
  if (GetProcessMemoryInfo(host_->process.hProcess, &memory, sizeof memory)) {
    result.peak_rss_kb = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  waited_ = true;
  result.status = static_cast<int>(status);
  for (auto [raw, text] : {std::pair{&result.raw_output, &result.output}, std::pair{&raw_error, &result.error}}) {
    for (size_t i = 0; i < raw->size(); ++i) {
      // Only a "\r" right before a "\n" is dropped: "a\r\n" becomes "a\n", a lone "\r" stays, and
      // "\r\r\n" keeps its first "\r".
      if ((*raw)[i] == '\r' && i + 1 < raw->size() && (*raw)[i + 1] == '\n') continue;
      *text += (*raw)[i];
    }
  }
  return result;
}

std::unique_ptr<StartedRun> TempBoard::Spawn(const std::vector<std::string>& argv,
                                             const std::vector<std::pair<std::string, std::string>>& env) const {
  // TRUE makes both ends of each pipe inheritable; the test's ends are taken out again below. If
  // the program inherited in_write, it would hold its own input open and never see it end.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write, err_read, err_write;
  if (!CreatePipe(&in_read, &in_write, &inherited, 1 << 16) ||
      !CreatePipe(&out_read, &out_write, &inherited, 1 << 16) ||
      !CreatePipe(&err_read, &err_write, &inherited, 1 << 16)) {
    throw std::runtime_error("CreatePipe failed");
  }
  // The test's ends stay here.
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE in_peek;
  // FALSE keeps this copy out of the program.
  DuplicateHandle(GetCurrentProcess(), in_read, GetCurrentProcess(), &in_peek, 0, FALSE, DUPLICATE_SAME_ACCESS);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  std::wstring program = ProgramBesideThis(argv[0]);
  std::wstring command = Quoted(program);
  // The first word is the resolved program path, not argv[0]; each word is quoted on its own, so
  // spaces inside an argument survive.
  for (size_t i = 1; i < argv.size(); ++i) command += L" " + Quoted(Wide(argv[i]));
  std::wstring environment = EnvironmentBlock(dir_, env);
  std::wstring dir = Wide(dir_);
  auto host = std::make_unique<StartedRun::Host>();
  // A process group of its own, so a Ctrl-Break for it reaches nothing else.
  // Wine on a busy machine now and then fails to start a process at all;
  // no test is about that, so a start is tried three times.
  bool started = false;
  DWORD start_error = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    // The command line is passed as a writable buffer because CreateProcessW may change it. TRUE
    // lets the program inherit the pipe ends, and the environment flag says that the block is
    // UTF-16.
    started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                             CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, environment.data(), dir.c_str(),
                             &startup, &host->process);
    // Fetched at once, before another call can replace it; the message reports the last failed
    // attempt.
    if (!started) start_error = GetLastError();
  }
  if (!started) {
    throw std::runtime_error("CreateProcessW failed for " + argv[0] + " (error " + std::to_string(start_error) + ")");
  }
  // The program has its own copies now. While the test held the writing ends, the reads in Wait
  // would never come to an end.
  CloseHandle(in_read);
  CloseHandle(out_write);
  CloseHandle(err_write);
  host->input = in_write;
  host->input_reader = in_peek;
  host->output = out_read;
  host->error = err_read;
  return std::make_unique<StartedRun>(std::move(host));
}
