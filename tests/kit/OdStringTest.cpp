/*
 * Tests OdString's conversions and text operations. The same bytes decode alike through UTF-8 and
 * the default narrow code page, and UTF-8 round-trips through toUtf8. Bytes that are not valid
 * UTF-8 become one wide character each, so they are written back unchanged. Lone surrogates,
 * concatenation, null and empty input, format with long wide and narrow arguments, and endsWith
 * are also covered.
 */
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
  // With no code page given, the narrow constructor decodes like UTF-8 too.
  EXPECT_EQ(OdString(text), utf8);
}

TEST(OdString, utf8_round_trip_keeps_every_plane) {
  const std::string path = "/data/\xE6\xB8\xAC\xE9\x87\x8F/scan \xF0\x9F\x93\xA1.rcs";
  EXPECT_EQ(OdString(path, CP_UTF_8).toUtf8(), path);
}

// The wide character that keeps a byte which is not part of valid UTF-8.
constexpr wchar_t kept(unsigned byte) { return static_cast<wchar_t>(0xDC80 + (byte - 0x80)); }

// bytes is the input as given; wide is the exact wide text it must decode to, with each invalid
// byte as its kept() character.
struct MalformedUtf8 {
  std::string bytes;
  std::wstring wide;
};

class OdStringMalformedUtf8 : public ::testing::TestWithParam<MalformedUtf8> {};

// A file name need not be UTF-8 on Linux: each stray byte is kept, as the platform's code pages keep it.
TEST_P(OdStringMalformedUtf8, keeps_each_stray_byte_and_writes_it_back) {
  const OdString text(GetParam().bytes, CP_UTF_8);
  EXPECT_EQ(text, OdString(GetParam().wide));
  EXPECT_EQ(text.toUtf8(), GetParam().bytes);
}

// Each invalid byte b becomes 0xDC80 + (b - 0x80): 0xFF gives 0xDCFF and 0xC3 gives 0xDC43.
// Truncated and overlong sequences and encoded surrogates are kept byte by byte, not as one
// character.
INSTANTIATE_TEST_SUITE_P(
    Bytes, OdStringMalformedUtf8,
    ::testing::Values(MalformedUtf8{"a\xFF" "b", {L'a', kept(0xFF), L'b'}},             // never starts UTF-8
                      MalformedUtf8{"a\xC3", {L'a', kept(0xC3)}},                      // truncated sequence
                      MalformedUtf8{"\xC0\xAF", {kept(0xC0), kept(0xAF)}},              // overlong '/'
                      MalformedUtf8{"\xED\xB2\x80", {kept(0xED), kept(0xB2), kept(0x80)}},  // encoded surrogate
                      MalformedUtf8{"\xE9t\xE9.rcs", {kept(0xE9), L't', kept(0xE9), L'.', L'r', L'c', L's'}}));

TEST(OdString, other_lone_surrogates_still_become_replacement_characters) {
  // 0xD800 lies outside the range 0xDC80 to 0xDCFF that kept() yields, so it is not written back
  // as a byte but as the three UTF-8 bytes of the replacement character.
  const std::wstring lone{L'a', static_cast<wchar_t>(0xD800), L'b'};
  EXPECT_EQ(OdString(lone).toUtf8(), "a\xEF\xBF\xBD" "b");
}

TEST(OdString, concatenates_with_strings_and_literals) {
  OdString s(L"Previous");
  s += L' ';
  s += OdString(L"error");
  EXPECT_EQ(s + L": " + OdString(L"x"), OdString(L"Previous error: x"));
  EXPECT_EQ(L"[" + s, OdString(L"[Previous error"));
  // "Previous" (8) plus the space (1) plus "error" (5) gives 14; the + expressions above leave s
  // unchanged.
  EXPECT_EQ(s.getLength(), 14);
}

TEST(OdString, null_and_empty_inputs_make_empty_strings) {
  EXPECT_TRUE(OdString(static_cast<const char*>(nullptr)).isEmpty());
  EXPECT_TRUE(OdString(static_cast<const wchar_t*>(nullptr)).isEmpty());
  EXPECT_TRUE(OdString("", CP_UTF_8).isEmpty());
}

TEST(OdString, format_handles_wide_and_narrow_arguments_beyond_the_first_buffer) {
  const std::wstring longText(1000, L'x');
  // 1000 characters exceed the first buffer, so format must grow it; %ls takes the wide text, %s
  // the narrow one, and %08x pads 0xBEEF to eight lowercase digits.
  const OdString formatted = OdString::format(L"%ls|%s|%08x", longText.c_str(), "narrow", 0xBEEFu);
  EXPECT_EQ(formatted, OdString(longText + L"|narrow|0000beef"));
}

TEST(OdString, ends_with_compares_exactly) {
  EXPECT_TRUE(OdString(L"RcsFileServices.tx").endsWith(L".tx"));
  EXPECT_FALSE(OdString(L"RcsFileServices.TX").endsWith(L".tx"));
  // A string shorter than the suffix does not end with it, and the comparison is case-sensitive.
  EXPECT_FALSE(OdString(L"tx").endsWith(L".tx"));
}

}  // namespace
