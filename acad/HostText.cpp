/*
 * Converts between wide and narrow text in the system ANSI code page using two calls each: the
 * first asks for the needed size, the second converts into a buffer of exactly that size.
 */
#include "HostText.h"

#include <vector>

#include "CodePages.h"

namespace acadhost {

std::string narrowText(const std::wstring& wide) {
  // Empty input returns empty output without calling the converter.
  if (wide.empty()) return std::string();
  // The length is passed explicitly rather than as -1, so no terminating null is written and
  // embedded nulls are converted.
  const int size = static_cast<int>(wide.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  // A failed conversion yields an empty string, which callers cannot tell from empty input.
  if (bytes <= 0) return std::string();
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), size, &narrow[0], bytes, nullptr, nullptr);
  return narrow;
}

std::wstring wideText(const std::string& narrow) {
  if (narrow.empty()) return std::wstring();
  const int size = static_cast<int>(narrow.size());
  const int chars = MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, nullptr, 0);
  // As above, a failed conversion yields an empty string.
  if (chars <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(chars), L'\0');
  MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, &wide[0], chars);
  return wide;
}

}  // namespace acadhost
