#include "SymbolicLink.h"

#include <cstdint>

#include "FileSystem.h"

namespace {

constexpr std::uint32_t kSymbolicLinkTag = 0xA000000Cu;
constexpr std::uint32_t kRelativeFlag = 1;
// Tag, data length and a reserved field, then the link's own fields up to its name buffer.
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kNamesAt = kHeaderBytes + 12;

std::uint32_t le32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::size_t le16(const unsigned char* at) { return static_cast<std::size_t>(at[0] | at[1] << 8); }

bool startsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "C:\", "C:/", "\\server" or "//server": a path that needs no folder to start from.
bool isAbsolute(const std::wstring& path) {
  if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'))
    return true;
  return path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
}

// "C:" of "C:\a", "\\server\share" of "\\server\share\a", "\\?\C:" of "\\?\C:\a"; empty for a
// path relative to the current folder, whose root is the current drive's.
std::wstring rootOf(const std::wstring& path) {
  std::size_t from;  // where the root's components start
  int components;    // and how many it has
  if (startsWith(path, L"\\\\?\\UNC\\")) {
    from = 8, components = 2;
  } else if (startsWith(path, L"\\\\?\\") || startsWith(path, L"\\\\.\\")) {
    from = 4, components = 1;
  } else if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == L':') {
    return path.substr(0, 2);
  } else if (isAbsolute(path)) {
    from = 2, components = 2;
  } else {
    return std::wstring();
  }
  std::wstring::size_type end = from;
  for (int i = 0; i < components && end != std::wstring::npos; ++i)
    end = path.find_first_of(L"\\/", i == 0 ? end : end + 1);
  return path.substr(0, end);
}

}  // namespace

bool odLinkTextOfReparseData(const unsigned char* data, std::size_t size, std::wstring& text) {
  if (data == nullptr || size < kNamesAt || le32(data) != kSymbolicLinkTag) return false;
  const std::size_t length = le16(data + 4);
  if (kHeaderBytes + length > size || length < kNamesAt - kHeaderBytes) return false;
  const std::size_t offset = le16(data + 8);
  const std::size_t bytes = le16(data + 10);
  const bool relative = (le32(data + 16) & kRelativeFlag) != 0;
  if (bytes % 2 != 0 || offset % 2 != 0 || kNamesAt + offset + bytes > kHeaderBytes + length) return false;
  std::wstring name(bytes / 2, L'\0');
  for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<wchar_t>(le16(data + kNamesAt + offset + 2 * i));
  if (relative) {
    text = name;
    return !text.empty();
  }
  // The system's own form of an absolute target: "\??\C:\...", "\??\UNC\server\...".
  if (!startsWith(name, L"\\??\\")) return false;
  const std::wstring rest = name.substr(4);
  if (startsWith(rest, L"UNC\\")) {
    text = L"\\\\" + rest.substr(4);
  } else if (rest.size() >= 3 && isDriveLetter(rest[0]) && rest[1] == L':' && rest[2] == L'\\') {
    text = rest;
  } else {
    text = L"\\\\?\\" + rest;
  }
  return true;
}

std::wstring odPathLinkLeadsTo(const std::wstring& path, const std::wstring& text) {
  if (isAbsolute(text) || (text.size() >= 2 && isDriveLetter(text[0]) && text[1] == L':')) return text;
  if (!text.empty() && (text[0] == L'\\' || text[0] == L'/')) return rootOf(path) + text;
  return odFolderOfPath(OdString(path)).wstr() + text;
}
