#include "AttachCommandText.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <vector>

#include "CodePages.h"

namespace {

constexpr size_t kCommandBufferChars = 2048;
constexpr const wchar_t* kAttachCommandFormat = L"-POINTCLOUDATTACH\n\"%s\"\n0,0,0\n1\n0\n";
constexpr long kCommandLines = 5;  // the command and its four answers

bool FitsInAnswer(const std::string& path) {
  return !path.empty() && std::none_of(path.begin(), path.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '"' || byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace

std::string AnsiText(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer.data(), bytes, nullptr, nullptr) <= 0)
    return std::string();
  return std::string(buffer.data());
}

std::optional<std::wstring> AttachCommandText(const std::string& ansiPath) {
  if (!FitsInAnswer(ansiPath)) return std::nullopt;
  std::array<wchar_t, kCommandBufferChars> buffer{};
  // ISO rules: the %s of the wide format takes the narrow text and widens it under the current locale.
  const int written =
      std::swprintf(buffer.data(), buffer.size(), kAttachCommandFormat, ansiPath.c_str());
  if (written < 0) return std::nullopt;
  std::wstring text(buffer.data(), static_cast<size_t>(written));
  // Whatever the locale made of the path, it must stay one quoted answer.
  if (std::count(text.begin(), text.end(), L'\n') != kCommandLines ||
      std::count(text.begin(), text.end(), L'"') != 2)
    return std::nullopt;
  return text;
}
