/*
 * Checks the Windows-style conversions between multibyte text and wide strings: UTF-8 round trips
 * across all planes, the ANSI code page read as UTF-8, bytes that are not UTF-8 kept through a
 * round trip, the strict WC_ERR_INVALID_CHARS mode, terminator counting with length -1, and the
 * error codes left for GetLastError after a short buffer or bad arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "CodePages.h"
#include "ErrorState.h"

namespace {

// With length -1 the counts include the terminator: the first call sizes the buffer, the second
// fills it and pop_back drops the terminator; toUtf8 does the same the other way.
std::wstring toWide(const std::string& s, UINT codePage = CP_UTF8) {
  const int n = MultiByteToWideChar(codePage, 0, s.c_str(), -1, nullptr, 0);
  EXPECT_GT(n, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  EXPECT_EQ(MultiByteToWideChar(codePage, 0, s.c_str(), -1, &w[0], n), n);
  w.pop_back();
  return w;
}

std::string toUtf8(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  EXPECT_GT(n, 0);
  std::string s(static_cast<size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr), n);
  s.pop_back();
  return s;
}

TEST(CodePages, utf8_round_trips_every_plane) {
  const std::string text = "a\xc3\xa9\xe7\x82\xb9\xf0\x9f\x98\x80z";  // a, é, 点, 😀, z
  const std::wstring wide = toWide(text);
  EXPECT_EQ(wide, L"a\u00e9\u70b9\U0001F600z");
  EXPECT_EQ(toUtf8(wide), text);
}

TEST(CodePages, ansi_code_page_is_utf8_here) {
  EXPECT_EQ(toWide("\xc3\xa9", CP_ACP), L"\u00e9");
}

TEST(CodePages, invalid_bytes_survive_a_round_trip) {
  const std::string text = "x\xff\xc3(\xed\xa0\x80y";  // stray byte, cut sequence, encoded surrogate
  EXPECT_EQ(toUtf8(toWide(text)), text);
}

// A lone surrogate is no character: strict conversion refuses it instead of putting U+FFFD in.
TEST(CodePages, strict_conversion_refuses_what_is_no_character) {
  for (const std::wstring& wide : {std::wstring(L"a") + wchar_t(0xD800) + L"b", std::wstring(1, wchar_t(0xDFFF)),
                                   std::wstring(1, wchar_t(0x110000))}) {
    // With the strict flag the call fails and sets the error; without it, as in toUtf8, U+FFFD is
    // written instead.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_NE(toUtf8(wide).find("\xef\xbf\xbd"), std::string::npos) << "without the flag: U+FFFD";
  }
  // Every character, and the bytes of a file name that is not UTF-8, pass.
  const std::wstring valid = L"a\u00e9\U0001F600" + toWide("\xff");
  char out[16];
  // n counts the terminator, so the expected value is built with an explicit length of 9 that
  // holds the same trailing zero; a failed call gives 0 and compares as an empty string.
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, valid.c_str(), -1, out, sizeof out, nullptr, nullptr);
  EXPECT_EQ(std::string(out, n > 0 ? static_cast<size_t>(n) : 0), std::string("a\xc3\xa9\xf0\x9f\x98\x80\xff", 9));
  // The strict flag is accepted only for UTF-8; with CP_ACP the call fails.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, L"a", -1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST(CodePages, length_minus_one_counts_the_terminator) {
  // With -1 "abc" counts 4, terminator included; an explicit length of 3 counts 3 and adds none.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00e9", -1, nullptr, 0, nullptr, nullptr), 3);
}

TEST(CodePages, reports_a_short_buffer_and_bad_arguments) {
  char small[2];
  // small holds two of the four bytes needed, so the call returns 0 instead of a partial count.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"abc", -1, small, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Code page 1252 is refused outright rather than converted.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, nullptr, 0), 0);
}

}  // namespace
