#include <gtest/gtest.h>

#include <string>

#include "OdString.h"

namespace {

TEST(OdString, utf8_and_default_narrow_code_pages_decode_alike) {
  const char* const text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";  // café € 😀
  const OdString utf8(text, CP_UTF_8);
  const OdString narrow(text, CP_DEFAULT_NARROW);
  EXPECT_EQ(utf8, OdString(L"caf\u00E9 \u20AC \U0001F600"));
  EXPECT_EQ(narrow, utf8);
  EXPECT_EQ(OdString(text), utf8);
}

TEST(OdString, utf8_round_trip_keeps_every_plane) {
  const std::string path = "/data/\xE6\xB8\xAC\xE9\x87\x8F/scan \xF0\x9F\x93\xA1.rcs";
  EXPECT_EQ(OdString(path, CP_UTF_8).toUtf8(), path);
}

TEST(OdString, malformed_utf8_becomes_replacement_characters) {
  EXPECT_EQ(OdString("a\xFF" "b", CP_UTF_8), OdString(L"a\uFFFDb"));
  EXPECT_EQ(OdString("a\xC3", CP_UTF_8), OdString(L"a\uFFFD"));       // truncated sequence
  EXPECT_EQ(OdString("\xC0\xAF", CP_UTF_8), OdString(L"\uFFFD\uFFFD"));  // overlong '/'
}

TEST(OdString, concatenates_with_strings_and_literals) {
  OdString s(L"Previous");
  s += L' ';
  s += OdString(L"error");
  EXPECT_EQ(s + L": " + OdString(L"x"), OdString(L"Previous error: x"));
  EXPECT_EQ(L"[" + s, OdString(L"[Previous error"));
  EXPECT_EQ(s.getLength(), 14);
}

TEST(OdString, null_and_empty_inputs_make_empty_strings) {
  EXPECT_TRUE(OdString(static_cast<const char*>(nullptr)).isEmpty());
  EXPECT_TRUE(OdString(static_cast<const wchar_t*>(nullptr)).isEmpty());
  EXPECT_TRUE(OdString("", CP_UTF_8).isEmpty());
}

TEST(OdString, format_handles_wide_and_narrow_arguments_beyond_the_first_buffer) {
  const std::wstring longText(1000, L'x');
  const OdString formatted = OdString::format(L"%ls|%s|%08x", longText.c_str(), "narrow", 0xBEEFu);
  EXPECT_EQ(formatted, OdString(longText + L"|narrow|0000beef"));
}

TEST(OdString, ends_with_compares_exactly) {
  EXPECT_TRUE(OdString(L"RcsFileServices.tx").endsWith(L".tx"));
  EXPECT_FALSE(OdString(L"RcsFileServices.TX").endsWith(L".tx"));
  EXPECT_FALSE(OdString(L"tx").endsWith(L".tx"));
}

}  // namespace
