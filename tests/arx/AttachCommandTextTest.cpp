// The attach command text queued for a scan path.

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "AttachCommandText.h"

namespace {

// Sets LC_CTYPE for one test and puts the previous one back.
class CtypeLocale {
 public:
  // The current LC_CTYPE name is copied into a string before the change, because the next
  // setlocale call may overwrite the text its pointer refers to. m_active records whether the
  // requested locale exists.
  explicit CtypeLocale(const char* name) : m_previous(std::setlocale(LC_CTYPE, nullptr)) {
    m_active = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  // Restores the saved locale even when an assertion ends the test early.
  ~CtypeLocale() { std::setlocale(LC_CTYPE, m_previous.c_str()); }
  CtypeLocale(const CtypeLocale&) = delete;
  CtypeLocale& operator=(const CtypeLocale&) = delete;
  bool active() const { return m_active; }

 private:
  std::string m_previous;
  bool m_active = false;
};

// The expected text is the command, the quoted path, then "0,0,0", "1" and "0", each ended by a
// newline to answer one prompt.
TEST(AttachCommandText, quotes_the_path_and_answers_the_four_prompts) {
  EXPECT_EQ(AttachCommandText("D:\\scan\\site one.rcs"),
            std::optional<std::wstring>(L"-POINTCLOUDATTACH\n\"D:\\scan\\site one.rcs\"\n0,0,0\n1\n0\n"));
}

class UnsafePaths : public ::testing::TestWithParam<std::string> {};

TEST_P(UnsafePaths, that_would_end_the_answer_early_are_not_put_into_a_command) {
  EXPECT_EQ(AttachCommandText(GetParam()), std::nullopt);
}

// Empty text, a quote, a quote followed by further commands, newline, carriage return, tab and
// DEL; each is expected to give nullopt.
INSTANTIATE_TEST_SUITE_P(Injection, UnsafePaths,
                         ::testing::Values(std::string(""), std::string("a\".rcs"),
                                           std::string("a.rcs\"\n_QUIT\nY\n"), std::string("a\nb.rcs"),
                                           std::string("a\rb.rcs"), std::string("a\tb.rcs"),
                                           std::string("a\x7f.rcs")));

// 2016 characters is the largest accepted length; one more gives nullopt.
TEST(AttachCommandText, a_path_fits_the_command_buffer_up_to_2016_characters) {
  EXPECT_TRUE(AttachCommandText(std::string(2016, 'p')).has_value());
  EXPECT_EQ(AttachCommandText(std::string(2017, 'p')), std::nullopt);
}

TEST(AttachCommandText, text_outside_ascii_is_widened_intact_under_a_utf8_locale) {
  const CtypeLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.active());
  EXPECT_EQ(AttachCommandText(AnsiText(L"/扫描/场地.rcs")),
            std::optional<std::wstring>(L"-POINTCLOUDATTACH\n\"/扫描/场地.rcs\"\n0,0,0\n1\n0\n"));
}

// Under the "C" locale the function may refuse the path. If it returns text, that text must be
// exactly the intact command, never a garbled path.
TEST(AttachCommandText, text_the_locale_cannot_widen_is_never_queued_garbled) {
  const CtypeLocale plain("C");
  const std::optional<std::wstring> text = AttachCommandText(AnsiText(L"/扫描/场地.rcs"));
  if (text) {
    EXPECT_EQ(*text, L"-POINTCLOUDATTACH\n\"/扫描/场地.rcs\"\n0,0,0\n1\n0\n");
  }
}

// AnsiText must keep ASCII paths unchanged and give empty text for empty input.
TEST(AnsiText, is_the_system_code_page_text_of_the_path) {
  EXPECT_EQ(AnsiText(L"C:\\scan\\a.rcs"), "C:\\scan\\a.rcs");
  EXPECT_EQ(AnsiText(L"场"), "\xE5\x9C\xBA");
  EXPECT_EQ(AnsiText(L""), "");
}

}  // namespace
