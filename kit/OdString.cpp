/*
 * Holds wide text and converts it to and from UTF-8. Decoding takes one sequence at a time and
 * stores each character as one wide unit, or as a surrogate pair where wchar_t has 16 bits. Bytes
 * that are not valid UTF-8 are kept as U+DC80 to U+DCFF, and encoding turns those back into the
 * same bytes, so any byte string round-trips. Formatting retries vswprintf in a growing buffer.
 */
#include "OdString.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr wchar_t kReplacementChar = 0xFFFD;

// A byte that is not part of valid UTF-8 is kept as U+DC80 + (byte - 0x80) and written back as that
// byte, as the platform's code pages do, so a file name survives the round trip through the kit.
constexpr char32_t kEscapedByteFirst = 0xDC80;
constexpr char32_t kEscapedByteLast = 0xDCFF;

// Only reached with bytes 0x80 and above; for example 0xC3 becomes 0xDC80 + 0x43 = U+DCC3.
char32_t escapedByte(unsigned char byte) { return kEscapedByteFirst + (byte - 0x80u); }

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one sequence at text[i]; advances i. A malformed sequence yields its first byte escaped.
char32_t decodeUtf8Sequence(const unsigned char* text, std::size_t length, std::size_t& i) {
  const unsigned char lead = text[i];
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  // The lead byte's high bits give the count of continuation bytes and its low bits the top of the
  // code point; minimum is the smallest value that length may encode.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    code = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    code = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    code = lead & 0x07;
    minimum = 0x10000;
  } else {
    ++i;
    return escapedByte(lead);
  }
  // The sequence needs bytes i through i + extra. With length 2, i 0 and lead 0xE2 (extra 2), it
  // is cut short and the lead is escaped.
  if (i + static_cast<std::size_t>(extra) >= length) {
    ++i;
    return escapedByte(lead);
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = text[i + static_cast<std::size_t>(k)];
    if (!isContinuation(next)) {
      // Only the lead is consumed on failure, so the bytes after it are decoded afresh as
      // sequences of their own.
      ++i;
      return escapedByte(lead);
    }
    code = (code << 6) | (next & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and encoded surrogates. C0 80 gives 0, below
  // minimum 0x80, so it yields U+DCC0. Refusing surrogates keeps decoded text out of the escape
  // range.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++i;
    return escapedByte(lead);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return code;
}

// Where wchar_t has 16 bits (Windows) text is UTF-16: characters beyond U+FFFF take two units.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

void appendWide(std::wstring& out, char32_t code) {
  // U+1F600 becomes 0xF600 after the subtraction, giving the pair 0xD83D, 0xDE00. Escaped bytes
  // stay below U+FFFF and take one unit.
  if (kWideIsUtf16 && code > 0xFFFF) {
    code -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (code >> 10));
    out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    return;
  }
  out += static_cast<wchar_t>(code);
}

void appendUtf8(std::string& out, char32_t code) {
  // Checked before the surrogate test below, which would otherwise turn escaped bytes into U+FFFD.
  if (code >= kEscapedByteFirst && code <= kEscapedByteLast) {
    out += static_cast<char>(0x80 + (code - kEscapedByteFirst));
    return;
  }
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacementChar;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

OdString::OdString(const wchar_t* text) : m_text(text ? text : L"") {}

OdString::OdString(const wchar_t* text, std::size_t length) : m_text(text, length) {}

OdString::OdString(const std::wstring& text) : m_text(text) {}

OdString::OdString(std::wstring&& text) noexcept : m_text(std::move(text)) {}

// Both accepted code pages are UTF-8 here, so one decoder serves them.
OdString::OdString(const char* text, OdCodePageId /*codePage*/)
    : OdString(fromUtf8(text ? text : "", text ? std::strlen(text) : 0)) {}

OdString::OdString(const std::string& text, OdCodePageId /*codePage*/) : OdString(fromUtf8(text.data(), text.size())) {}

// No sequence yields more wide units than it has bytes, so reserving length units is enough.
OdString OdString::fromUtf8(const char* text, std::size_t length) {
  std::wstring wide;
  wide.reserve(length);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < length) appendWide(wide, decodeUtf8Sequence(bytes, length, i));
  return OdString(std::move(wide));
}

OdString OdString::format(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  OdString result = formatV(fmt, args);
  va_end(args);
  return result;
}

// The buffer starts at 256 units and grows fourfold. Each try uses a fresh va_copy because
// vswprintf consumes the list it is given.
OdString OdString::formatV(const wchar_t* fmt, va_list args) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list attempt;
    va_copy(attempt, args);
    const int written = std::vswprintf(buffer.data(), buffer.size(), fmt, attempt);
    va_end(attempt);
    if (written >= 0 && static_cast<std::size_t>(written) < buffer.size()) {
      // The count excludes the terminator, so it must be strictly below the buffer size for the
      // text to have fit whole.
      return OdString(buffer.data(), static_cast<std::size_t>(written));
    }
    // vswprintf reports only failure when the buffer is short, so grow until it fits.
    if (buffer.size() >= (std::size_t{1} << 26)) return OdString();
    // Growing stops at 1 << 26 units (256 × 4^9). Text that still cannot be written, for whatever
    // reason, gives empty text.
    buffer.resize(buffer.size() * 4);
  }
}

wchar_t OdString::getAt(int index) const {
  return (index >= 0 && static_cast<std::size_t>(index) < m_text.size()) ? m_text[static_cast<std::size_t>(index)] : L'\0';
}

std::string OdString::toUtf8() const {
  std::string out;
  out.reserve(m_text.size());
  for (std::size_t i = 0; i < m_text.size(); ++i) {
    char32_t code = static_cast<char32_t>(m_text[i]);
    // Only a high surrogate followed by a low one is combined. Any other surrogate goes to
    // appendUtf8 alone, where U+DC80 to U+DCFF become their bytes and the rest become U+FFFD.
    if (kWideIsUtf16 && code >= 0xD800 && code <= 0xDBFF && i + 1 < m_text.size()) {
      const char32_t low = static_cast<char32_t>(m_text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    appendUtf8(out, code);
  }
  return out;
}

OdString& OdString::operator+=(const OdString& other) {
  m_text += other.m_text;
  return *this;
}

OdString& OdString::operator+=(const wchar_t* other) {
  if (other) m_text += other;
  return *this;
}

OdString& OdString::operator+=(wchar_t ch) {
  m_text += ch;
  return *this;
}

// The size test comes first, so the start offset cannot wrap below zero.
bool OdString::endsWith(const OdString& suffix) const {
  return m_text.size() >= suffix.m_text.size() &&
         m_text.compare(m_text.size() - suffix.m_text.size(), suffix.m_text.size(), suffix.m_text) == 0;
}

OdString operator+(const OdString& left, const OdString& right) {
  OdString result(left);
  result += right;
  return result;
}

OdString operator+(const OdString& left, const wchar_t* right) {
  OdString result(left);
  result += right;
  return result;
}

OdString operator+(const wchar_t* left, const OdString& right) {
  OdString result(left);
  result += right;
  return result;
}
