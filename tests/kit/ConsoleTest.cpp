/*
 * Checks odPrintConsoleString's two outputs. An installed hook receives the already formatted
 * text; without a hook the text goes to standard output as UTF-8. A third case prints while
 * standard output is closed. Output is captured by redirecting descriptor 1 to a temporary file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "OdConsole.h"
#include "OdString.h"
#include "TempFolder.h"

using vxtest::TempFolder;

namespace {

std::wstring g_hookFormat;
std::wstring g_hookText;

// Reads only the first variadic argument, as a wide string, because the hook is expected to be
// called with format "%ls" and the finished text.
void recordingHook(const wchar_t* format, ...) {
  g_hookFormat = format;
  va_list args;
  va_start(args, format);
  g_hookText = va_arg(args, const wchar_t*);
  va_end(args);
}

// Points standard output at a file for the lifetime of the object.
class StdoutCapture {
 public:
  explicit StdoutCapture(const std::string& path) {
    // Flushing before the redirect and again before restoring keeps buffered stdio output on the
    // descriptor it was written for.
    std::fflush(stdout);
    m_saved = ::dup(STDOUT_FILENO);
    // The file is created or emptied with mode 0644 and then placed on descriptor 1; the extra
    // descriptor is closed once duplicated.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~StdoutCapture() {
    std::fflush(stdout);
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
  }

 private:
  // Duplicate of the original standard output, restored and closed by the destructor.
  int m_saved;
};

TEST(ConsolePrint, hook_receives_the_formatted_text_as_ls_argument) {
  g_hookFormat.clear();
  g_hookText.clear();
  const OdPrintConsoleFunc previous = odSetPrintConsoleFunc(&recordingHook);
  // %% yields a literal percent sign, so the hook sees ": 50%".
  odPrintConsoleString(L"%ls: %d%%", L"Scan bounds error!", 50);
  odSetPrintConsoleFunc(previous);
  EXPECT_EQ(g_hookFormat, L"%ls");
  EXPECT_EQ(g_hookText, L"Scan bounds error!: 50%");
}

TEST(ConsolePrint, without_hook_prints_utf8_to_standard_output_without_a_line_break) {
  const TempFolder folder;
  const std::string path = folder.file("stdout.txt");
  {
    const StdoutCapture capture(path);
    odPrintConsoleString(L"%ls", L"Invalid input \u20AC");
  }
  // The euro sign arrives as its three UTF-8 bytes, with no line break appended.
  EXPECT_EQ(TempFolder::read(path), "Invalid input \xE2\x82\xAC");
}

TEST(ConsolePrint, closed_standard_output_prints_nothing_and_does_not_fail) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::close(STDOUT_FILENO);
  odPrintConsoleString(L"%ls", L"lost");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  // A write attempted on the closed descriptor can set stdout's error flag; clearing it keeps
  // later output working.
  std::clearerr(stdout);
  EXPECT_EQ(odGetPrintConsoleFunc(), nullptr);
}

}  // namespace
