/*
 * Turns paths into the form the wide file calls accept. SystemPath asks the system for the full
 * path and adds the extended-length prefix only when that full path reaches the classic limit; it
 * leaves device and already-prefixed paths alone. SystemPathFromUtf8 widens its text first, and
 * the other helpers convert wide text to UTF-8 and fetch system error messages.
 */
#include "SystemPath.h"

#include <cwchar>
#include <vector>

namespace {

// Below this every file call takes the path as it is (MAX_PATH less room for a file name in a folder).
constexpr size_t kClassicPathLimit = MAX_PATH - 12;

bool startsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

std::wstring fullPath(LPCWSTR path) {
  // Without a buffer the call returns the size needed, terminator included, and the second call
  // returns the length written without it. If written >= needed, the full path grew between the
  // calls, and the given path is used as it stands.
  const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::vector<wchar_t> buffer(needed);
  const DWORD written = GetFullPathNameW(path, needed, buffer.data(), nullptr);
  if (written == 0 || written >= needed) return path;
  return std::wstring(buffer.data(), written);
}

std::wstring widenUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (chars <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], chars);
  return wide;
}

}  // namespace

std::wstring SystemPath(LPCWSTR path) {
  const std::wstring given(path);
  if (startsWith(given, L"\\\\?\\") || startsWith(given, L"\\\\.\\")) return given;
  // The limit holds for the path the system makes of it: a short relative name under a long
  // current folder is long too.
  const std::wstring full = fullPath(path);
  if (full.size() < kClassicPathLimit) return given;
  if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\")) return full;
  // A network path \\server\share\x becomes \\?\UNC\server\share\x, with its two leading
  // backslashes dropped.
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring SystemPathFromUtf8(const std::string& utf8) {
  return SystemPath(widenUtf8(utf8).c_str());
}

std::string Utf8FromWide(LPCWSTR text) {
  // With length -1 the count includes the terminator, so a count of 1 means empty text.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return std::string();
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], bytes, nullptr, nullptr);
  narrow.pop_back();  // the terminator
  return narrow;
}

std::string SystemErrorText(DWORD code) {
  wchar_t* message = nullptr;
  const DWORD chars = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<LPWSTR>(&message), 0, nullptr);
  // When there is no message, only the code is given: code 5 gives "system error 5".
  if (chars == 0 || message == nullptr) return "system error " + std::to_string(code);
  std::string text = Utf8FromWide(message);
  LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}
