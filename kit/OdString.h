#pragma once
// Wide text of the kit; narrow text enters through a code page.

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>

// Code pages the kit accepts for narrow text. Both are UTF-8 on this platform.
enum OdCodePageId {
  CP_UTF_8 = 45,
  CP_DEFAULT_NARROW = 46
};

class OdString {
 public:
  OdString() = default;
  OdString(const wchar_t* text);  // NOLINT: kit strings convert from wide literals
  OdString(const wchar_t* text, std::size_t length);
  OdString(const std::wstring& text);  // NOLINT
  OdString(std::wstring&& text) noexcept;  // NOLINT
  OdString(const char* text, OdCodePageId codePage = CP_DEFAULT_NARROW);  // NOLINT
  OdString(const std::string& text, OdCodePageId codePage);

  static OdString fromUtf8(const char* text, std::size_t length);
  // printf-style formatting with a wide format ("%ls" for wide text, "%s" for narrow).
  static OdString format(const wchar_t* fmt, ...);
  static OdString formatV(const wchar_t* fmt, va_list args);

  const wchar_t* c_str() const { return m_text.c_str(); }
  operator const wchar_t*() const { return m_text.c_str(); }  // NOLINT
  const std::wstring& wstr() const { return m_text; }
  int getLength() const { return static_cast<int>(m_text.size()); }
  bool isEmpty() const { return m_text.empty(); }
  void empty() { m_text.clear(); }
  wchar_t getAt(int index) const;

  // UTF-8 form, as the file system and narrow streams take it.
  std::string toUtf8() const;

  OdString& operator+=(const OdString& other);
  OdString& operator+=(const wchar_t* other);
  OdString& operator+=(wchar_t ch);

  bool operator==(const OdString& other) const { return m_text == other.m_text; }
  bool operator!=(const OdString& other) const { return m_text != other.m_text; }
  bool operator==(const wchar_t* other) const { return m_text == other; }
  bool operator!=(const wchar_t* other) const { return m_text != other; }
  bool operator<(const OdString& other) const { return m_text < other.m_text; }

  int compare(const OdString& other) const { return m_text.compare(other.m_text); }
  bool endsWith(const OdString& suffix) const;

 private:
  std::wstring m_text;
};

OdString operator+(const OdString& left, const OdString& right);
OdString operator+(const OdString& left, const wchar_t* right);
OdString operator+(const wchar_t* left, const OdString& right);

namespace std {
template <>
struct hash<OdString> {
  std::size_t operator()(const OdString& s) const noexcept { return std::hash<std::wstring>()(s.wstr()); }
};
}  // namespace std
