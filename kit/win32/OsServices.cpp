#include "OsServices.h"

#include <string>
#include <vector>

#include "OdError.h"
#include "SystemPath.h"
#include "SystemServices.h"

// After windows.h, which the platform header brings in.
#include <bcrypt.h>

namespace odos {

namespace {

// Share everything: a look at a file must not stand in anyone's way.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// BCryptGenRandom takes a 32-bit count.
constexpr std::size_t kLargestDraw = 1u << 30;

std::wstring longForm(const std::wstring& path) {
  const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (needed == 0) return std::wstring();
  std::vector<wchar_t> buffer(needed);
  const DWORD written = GetLongPathNameW(path.c_str(), buffer.data(), needed);
  if (written == 0 || written >= needed) return std::wstring();
  return std::wstring(buffer.data(), written);
}

bool isDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(SystemPath(path.c_str()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void writeAll(HANDLE out, const char* bytes, std::size_t count) {
  while (count > 0) {
    DWORD put = 0;
    const DWORD ask = static_cast<DWORD>(count < kLargestDraw ? count : kLargestDraw);
    if (!WriteFile(out, bytes, ask, &put, nullptr) || put == 0) return;
    bytes += put;
    count -= put;
  }
}

}  // namespace

bool fileAccessible(const OdString& path, OdUInt32 access) {
  if (path.isEmpty()) return false;
  const std::wstring systemPath = SystemPath(path.c_str());
  const DWORD attributes = GetFileAttributesW(systemPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // Read-only protects the file from everyone, also where an open would not say so (Wine run as root).
  if ((access & kFileWrite) != 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  const DWORD wanted =
      ((access & kFileRead) != 0 ? FILE_READ_DATA : 0) | ((access & kFileWrite) != 0 ? FILE_WRITE_DATA : 0);
  if (wanted == 0) return true;
  // Opening for that access lets the system judge it: the access list, the read-only attribute,
  // a write-protected volume. Sharing everything stands in no other holder's way meanwhile.
  const DWORD folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FILE_FLAG_BACKUP_SEMANTICS : 0;
  const HANDLE file = CreateFileW(systemPath.c_str(), wanted, kShareAll, nullptr, OPEN_EXISTING, folder, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Held by another without sharing: the user may, only not now; the write itself then fails.
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
  }
  CloseHandle(file);
  return true;
}

OdString namedTemporaryFolder() {
  const DWORD needed = GetTempPathW(0, nullptr);
  if (needed == 0) return OdString();
  std::vector<wchar_t> buffer(needed + 1);
  const DWORD written = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (written == 0 || written >= buffer.size()) return OdString();
  return OdString(std::wstring(buffer.data(), written));
}

// GetTempPathW takes TMP first, then TEMP.
OdString temporaryFolderSetting() { return OdString(L"TMP and TEMP"); }

OdString temporaryFolder() {
  const OdString named = namedTemporaryFolder();
  if (named.isEmpty()) return OdString();
  std::wstring folder = longForm(named.wstr());
  if (folder.empty() || !isDirectory(folder)) return OdString();
  if (folder.back() != L'\\') folder += L'\\';
  return OdString(folder);
}

OdString systemErrorText(OdUInt32 code) { return OdString(SystemErrorText(code), CP_UTF_8); }

// The stack's whole size is reserved when the thread starts.
void reserveStack(std::size_t) {}

void fillRandom(void* bytes, std::size_t count) {
  auto* out = static_cast<OdUInt8*>(bytes);
  while (count > 0) {
    const std::size_t take = count < kLargestDraw ? count : kLargestDraw;
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(take), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      throw OdError(L"The system's random source failed");
    out += take;
    count -= take;
  }
}

void writeStandardOutput(const OdString& text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    DWORD written = 0;
    WriteConsoleW(out, text.c_str(), static_cast<DWORD>(text.getLength()), &written, nullptr);
    return;
  }
  // Line ends as the C run time writes text, so that the lines match those on standard error.
  std::string narrow;
  for (const char c : text.toUtf8()) {
    if (c == '\n') narrow += '\r';
    narrow += c;
  }
  writeAll(out, narrow.data(), narrow.size());
}

}  // namespace odos
