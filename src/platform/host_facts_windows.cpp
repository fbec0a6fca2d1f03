/*
 * Answers the same questions through the Windows API. Text goes in and out as UTF-8 and is widened
 * for the system's calls. Lookups that fail give an empty string or default facts, so callers need
 * no error handling.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <string>

#include "platform/host_facts.h"
#include "platform/host_text.h"

namespace {

// Wide and Utf8 reinterpret one character type as the other, which needs both to be the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Wide(std::string_view text) {
  std::u16string wide = PathToUtf16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

std::string Utf8(const wchar_t* text, size_t n) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), n));
}

std::string AccountName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD name_size = 256, domain_size = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) return "";
  // On success name_size no longer counts the closing NUL, so it is the text's length.
  return Utf8(name, name_size);
}

std::string OwnerOf(const std::wstring& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  // owner points into descriptor, so the name must be looked up before the descriptor is freed.
  std::string name = owner ? AccountName(owner) : "";
  LocalFree(descriptor);
  return name;
}

// Opening with the right to write (to add a file, for a directory) asks the
// system's own access check, and writes nothing.
bool MayWrite(const std::wstring& path, bool directory) {
  DWORD access = directory ? FILE_ADD_FILE : FILE_WRITE_DATA;
  // Windows opens a directory handle only with this flag; without it every directory would seem
  // not writable.
  DWORD flags = directory ? FILE_FLAG_BACKUP_SEMANTICS : 0;
  HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

}  // namespace

std::string ShownPath(std::string_view path) {
  // Tested before the shorter prefix, which would match as well and leave "UNC\srv\bbs". Here
  // "\\?\UNC\srv\bbs" becomes "\\srv\bbs".
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + std::string(path.substr(8));
  if (path.rfind("\\\\?\\", 0) == 0) return std::string(path.substr(4));
  return std::string(path);
}

std::string WorkingDirectory() {
  // The first call returns the size needed with the closing NUL, the second the length without it.
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return "";
  std::wstring cwd(n, L'\0');
  n = GetCurrentDirectoryW(n, cwd.data());
  return Utf8(cwd.data(), n);
}

HostFileFacts LookAtHostFile(const std::string& host_path) {
  HostFileFacts facts;
  std::wstring path = Wide(host_path);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return facts;
  facts.exists = true;
  facts.owner = OwnerOf(path);
  bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The read-only attribute is DOS's refusal, whatever the account may do.
  facts.writable = (directory || !(attributes & FILE_ATTRIBUTE_READONLY)) && MayWrite(path, directory);
  return facts;
}

std::string ProcessUser() {
  wchar_t name[256];
  DWORD n = 256;
  if (!GetUserNameW(name, &n) || n == 0) return "";
  return Utf8(name, n - 1);  // the count holds the closing NUL
}

std::string SuperuserName() { return ""; }
