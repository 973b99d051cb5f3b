/*
 * Implements both conversion functions for CP_ACP and CP_UTF8, each treated as UTF-8. Narrow text
 * is first decoded into code points. Each byte of an invalid sequence is kept as an escape in
 * U+DC80..U+DCFF, and each code point then fills one wchar_t. Encoding reverses this: an escape
 * goes back to its original byte, and any other non-scalar value becomes U+FFFD. Both functions
 * convert the whole input before looking at the output buffer, then either return the needed count
 * or copy the result.
 */
#include "CodePages.h"

#include <cstring>
#include <string>

#include "ErrorState.h"

namespace {

constexpr char32_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF carry undecodable bytes
constexpr char32_t kReplacement = 0xFFFD;

bool isSupported(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// Length of the UTF-8 sequence starting at s (at most n bytes), or 0 when it is invalid.
size_t sequenceLength(const unsigned char* s, size_t n, char32_t& out) {
  const unsigned char lead = s[0];
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  size_t len;
  char32_t cp;
  char32_t minimum;
  // The lead byte gives the length, its payload bits and the smallest code point that needs this
  // length. For example, C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
  if ((lead & 0xE0) == 0xC0) {
    len = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is invalid.
  if (len > n) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // Rejects overlong forms (C0 80 gives 0, below the minimum of 0x80), values above U+10FFFF and
  // encoded surrogates. A decoded U+DC80..U+DCFF can therefore only ever be an escape.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

std::u32string decode(const unsigned char* s, size_t n) {
  std::u32string wide;
  wide.reserve(n);
  for (size_t i = 0; i < n;) {
    char32_t cp;
    const size_t len = sequenceLength(s + i, n - i, cp);
    if (len == 0) {
      // Only the first byte is escaped, and decoding resumes at the next byte, so E2 41 gives
      // U+DCE2 and then 'A'.
      wide.push_back(kEscapeBase + s[i]);
      ++i;
    } else {
      wide.push_back(cp);
      i += len;
    }
  }
  return wide;
}

bool isEscape(char32_t cp) { return cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF; }

bool isScalarValue(char32_t cp) { return cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF); }

void appendUtf8(std::string& out, char32_t cp) {
  if (isEscape(cp)) {
    // An escape becomes its byte again: U+DCE9 gives 0xE9.
    out.push_back(static_cast<char>(cp - kEscapeBase));
    return;
  }
  // A surrogate that is not an escape, or a value above U+10FFFF, is written as U+FFFD.
  if (!isScalarValue(cp)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Both public functions return 0 on failure, with the reason left for GetLastError.
int fail(DWORD code) {
  SetLastError(code);
  return 0;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, LPCCH text, int bytes, LPWSTR wide,
                        int wideCapacity) {
  // bytes = 0 is refused, so empty input must be given as -1 with a terminator.
  if (!isSupported(codePage) || text == nullptr || bytes == 0 || bytes < -1 || wideCapacity < 0 ||
      (wide == nullptr && wideCapacity != 0))
    return fail(ERROR_INVALID_PARAMETER);
  // With -1 the terminator is converted and counted, so "ab" needs 3.
  const size_t n = bytes == -1 ? std::strlen(text) + 1 : static_cast<size_t>(bytes);
  const std::u32string decoded = decode(reinterpret_cast<const unsigned char*>(text), n);
  // The count must fit in the int return value.
  if (decoded.size() > static_cast<size_t>(INT32_MAX)) return fail(ERROR_INVALID_PARAMETER);
  const int needed = static_cast<int>(decoded.size());
  if (wideCapacity == 0) return needed;
  if (wideCapacity < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  for (int i = 0; i < needed; ++i) wide[i] = static_cast<wchar_t>(decoded[static_cast<size_t>(i)]);
  return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int chars, LPSTR text,
                        int byteCapacity, LPCCH defaultChar, LPBOOL usedDefaultChar) {
  if (!isSupported(codePage) || wide == nullptr || chars == 0 || chars < -1 || byteCapacity < 0 ||
      (text == nullptr && byteCapacity != 0))
    return fail(ERROR_INVALID_PARAMETER);
  // Strict mode requires flags to be exactly WC_ERR_INVALID_CHARS. Any other nonzero flags fail.
  const bool strict = flags == WC_ERR_INVALID_CHARS;
  if (flags != 0 && !(strict && codePage == CP_UTF8)) return fail(ERROR_INVALID_FLAGS);
  // CP_ACP accepts these two arguments, but usedDefaultChar is only ever cleared.
  if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr))
    return fail(ERROR_INVALID_PARAMETER);
  if (usedDefaultChar != nullptr) *usedDefaultChar = 0;
  const size_t n = chars == -1 ? std::wcslen(wide) + 1 : static_cast<size_t>(chars);
  std::string encoded;
  encoded.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const auto cp = static_cast<char32_t>(wide[i]);
    // Strict mode still lets escapes through, so file names with undecodable bytes convert back.
    if (strict && !isEscape(cp) && !isScalarValue(cp)) return fail(ERROR_NO_UNICODE_TRANSLATION);
    appendUtf8(encoded, cp);
  }
  if (encoded.size() > static_cast<size_t>(INT32_MAX)) return fail(ERROR_INVALID_PARAMETER);
  const int needed = static_cast<int>(encoded.size());
  if (byteCapacity == 0) return needed;
  if (byteCapacity < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(text, encoded.data(), encoded.size());
  return needed;
}
