// Printing to the command-line window with the host platform's wide formats.

#include <gtest/gtest.h>

#include <string>

#include "AcadSession.h"
#include "AcedFunctions.h"

namespace {

// Each test gets a fresh session, so the command-line text compared exactly holds only that test's
// output.
class AcutPrintf : public ::testing::Test {
 protected:
  acadhost::AcadSession session;
};

TEST_F(AcutPrintf, plain_s_and_c_take_wide_text_and_h_forms_take_narrow_text) {
  // Plain %s and %c take wide arguments here, and %hs and %hc take narrow ones.
  acutPrintf(L"[%s|%c|%hs|%hc]", L"wide ✓", L'宽', "narrow", 'n');
  EXPECT_EQ(session.commandLineText(), L"[wide ✓|宽|narrow|n]");
}

TEST_F(AcutPrintf, widths_numbers_and_percent_signs_format_as_usual) {
  // 2.25 is exact in binary, so %.1f meets a true tie and rounds to even, giving 2.2.
  acutPrintf(L"%5s|%-4s|%d|%%|%ls|%.1f", L"ab", L"c", -1002, L"l", 2.25);
  EXPECT_EQ(session.commandLineText(), L"   ab|c   |-1002|%|l|2.2");
}

TEST_F(AcutPrintf, text_outside_ascii_in_the_format_stays_intact) {
  // Characters outside ASCII in the format string come out unchanged, around a substituted %d.
  acutPrintf(L"\n✗ 附着超时 (已等待 %d 秒)", 15);
  EXPECT_EQ(session.commandLineText(), L"\n✗ 附着超时 (已等待 15 秒)");
}

TEST_F(AcutPrintf, long_output_is_not_cut) {
  // 10000 characters plus one: output longer than any small fixed buffer must come through whole.
  const std::wstring text(10000, L'x');
  acutPrintf(L"%s!", text.c_str());
  EXPECT_EQ(session.commandLineText(), text + L"!");
}

TEST_F(AcutPrintf, output_reaches_the_sink_as_it_is_printed) {
  std::wstring seen;
  // The sink gets one call per acutPrintf, with that call's formatted text, as the separator after
  // each piece shows.
  session.setOutputSink([&](const std::wstring& t) { seen += t + L"|"; });
  acutPrintf(L"a");
  acutPrintf(L"b%d", 1);
  EXPECT_EQ(seen, L"a|b1|");
}

}  // namespace
