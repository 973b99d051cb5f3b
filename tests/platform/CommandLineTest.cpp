/*
 * Checks CommandLineToArgvW against the quoting and backslash rules for splitting a wide command
 * line, its answers to an empty line and null arguments, and that the process command line built
 * by SetProcessCommandLine splits back into exactly the arguments it was given. Each array the
 * split returns is freed with LocalFree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "LocalMemory.h"

namespace {

// Copies the split arguments into owned strings and frees the array; on a null result it records a
// failure and returns no arguments.
std::vector<std::wstring> splitLine(const std::wstring& line) {
  int argc = -1;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
  EXPECT_NE(argv, nullptr);
  std::vector<std::wstring> args;
  if (argv == nullptr) return args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);
  return args;
}

struct SplitCase {
  const wchar_t* line;
  std::vector<std::wstring> expected;
};

// Lines are printed as words so that test listings stay on one line each.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.expected.size() << " arguments"; }

class CommandLineSplitting : public ::testing::TestWithParam<SplitCase> {};

// Compares the whole list, so an extra or missing empty argument fails as well.
TEST_P(CommandLineSplitting, follows_the_windows_rules) {
  EXPECT_EQ(splitLine(GetParam().line), GetParam().expected);
}

// Cases are named line0, line1 and so on by position, because the lines hold quotes, backslashes
// and blanks that gtest names cannot. In the C++ literal for prog a\\"b c", two backslashes before
// a quote give one backslash and the quote opens a quoted part, so the argument is a\b c.
INSTANTIATE_TEST_SUITE_P(
    Rules, CommandLineSplitting,
    ::testing::Values(
        SplitCase{L"prog a b", {L"prog", L"a", L"b"}},
        SplitCase{L"prog  \t a\t\tb  ", {L"prog", L"a", L"b"}},
        SplitCase{L"\"C:\\Program Files\\v.exe\" in.las", {L"C:\\Program Files\\v.exe", L"in.las"}},
        // The program path keeps its backslashes and ends at a blank.
        SplitCase{L"C:\\tools\\v.exe x", {L"C:\\tools\\v.exe", L"x"}},
        SplitCase{L"prog \"a b\" c", {L"prog", L"a b", L"c"}},
        SplitCase{L"prog a\"b c\"d", {L"prog", L"ab cd"}},
        SplitCase{L"prog \"\"", {L"prog", L""}},
        SplitCase{L"prog \"\" x", {L"prog", L"", L"x"}},
        // Backslashes are literal unless they precede a quote.
        SplitCase{L"prog a\\\\b", {L"prog", L"a\\\\b"}},
        SplitCase{L"prog a\\\"b", {L"prog", L"a\"b"}},
        SplitCase{L"prog a\\\\\"b c\"", {L"prog", L"a\\b c"}},
        SplitCase{L"prog a\\\\\\\"b", {L"prog", L"a\\\"b"}},
        SplitCase{L"prog \"a\\\\\" b", {L"prog", L"a\\", L"b"}},
        SplitCase{L"prog trailing\\", {L"prog", L"trailing\\"}},
        // Three quotes in a row stand for one literal quote.
        SplitCase{L"prog \"\"\"", {L"prog", L"\""}},
        SplitCase{L"prog \"a\"\"b\"", {L"prog", L"a\"b"}},
        SplitCase{L"prog \"unterminated arg", {L"prog", L"unterminated arg"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return "line" + std::to_string(info.index); });

// An empty line gives one argument, the path of the running program, which is not empty.
TEST(CommandLine, empty_line_gives_the_running_program_alone) {
  const std::vector<std::wstring> args = splitLine(L"");
  ASSERT_EQ(args.size(), 1u);
  EXPECT_FALSE(args[0].empty());
}

TEST(CommandLine, rejects_missing_arguments) {
  int argc = 0;
  // A null line and a null argc pointer each give a null result.
  EXPECT_EQ(CommandLineToArgvW(nullptr, &argc), nullptr);
  EXPECT_EQ(CommandLineToArgvW(L"prog", nullptr), nullptr);
}

// The process command line is built so that splitting returns every
// argument exactly, whatever characters it holds.
TEST(CommandLine, process_arguments_survive_quoting_and_splitting) {
  const std::vector<std::string> original = {
      "/opt/my tools/Veltrax",
      "plain",
      "",
      "with space",
      "tab\there",
      "quote\"inside",
      "\"quoted\"",
      "back\\slash",
      "ends with backslash\\",
      "ends with two\\\\",
      "\\\"mixed\\\\\"",
      "\xe7\x82\xb9\xe4\xba\x91 \xc3\xa9t\xc3\xa9.las",
      "invalid \xff\xfe utf8",
  };
  std::vector<const char*> argv;
  for (const std::string& s : original) argv.push_back(s.c_str());
  // The list covers a path with a blank, an empty argument, a tab, embedded and surrounding
  // quotes, trailing backslashes and bytes that are not UTF-8.
  SetProcessCommandLine(static_cast<int>(argv.size()), argv.data());

  int argc = 0;
  // Splitting must give back exactly one argument per original, the empty one included.
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(argc, static_cast<int>(original.size()));
  // Spot checks the path with a blank, the embedded quote and the UTF-8 entry converted to wide
  // text; the others are covered only by the count above.
  EXPECT_EQ(std::wstring(wide[0]), L"/opt/my tools/Veltrax");
  EXPECT_EQ(std::wstring(wide[5]), L"quote\"inside");
  EXPECT_EQ(std::wstring(wide[11]), L"\u70b9\u4e91 \u00e9t\u00e9.las");
  LocalFree(wide);
}

}  // namespace
