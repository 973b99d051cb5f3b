// Finding the scan path after "/MYRCS" among the process arguments.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "HostText.h"
#include "MoorpinSession.h"
#include "RcsLaunchSwitch.h"

namespace {

// name becomes the test name; arguments include argv[0]; path is the expected result, or nullopt.
struct SwitchCase {
  const char* name;
  std::vector<std::wstring> arguments;
  std::optional<std::wstring> path;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class LaunchSwitch : public ::testing::TestWithParam<SwitchCase> {};

// The pointers refer to the parameter's own strings, which outlive the call. The no_arguments case
// passes a count of 0.
TEST_P(LaunchSwitch, gives_the_argument_after_the_first_switch) {
  std::vector<LPCWSTR> argv;
  for (const std::wstring& a : GetParam().arguments) argv.push_back(a.c_str());
  EXPECT_EQ(FindRcsPathArgument(argv.data(), static_cast<int>(argv.size())), GetParam().path);
}

// The cases show the expected rules. The switch matches in any case, as a whole argument, and only
// with a slash. The argument right after the first switch is returned, even when it is itself
// "/MYRCS" or empty. A switch in the last place gives nullopt without looking further. argv[0] is
// searched too.
INSTANTIATE_TEST_SUITE_P(
    Arguments, LaunchSwitch,
    ::testing::Values(
        SwitchCase{"lower_case", {L"acad.exe", L"/myrcs", L"D:\\scan\\site.rcs"}, L"D:\\scan\\site.rcs"},
        SwitchCase{"mixed_case", {L"acad.exe", L"/nologo", L"/MyRcs", L"a b.rcs"}, L"a b.rcs"},
        SwitchCase{"twice", {L"acad.exe", L"/MYRCS", L"a.rcs", L"/MYRCS", L"b.rcs"}, L"a.rcs"},
        SwitchCase{"last", {L"acad.exe", L"/MYRCS"}, std::nullopt},
        SwitchCase{"last_then_no_second_look", {L"acad.exe", L"x", L"/MYRCS"}, std::nullopt},
        SwitchCase{"switch_as_the_path", {L"acad.exe", L"/MYRCS", L"/MYRCS", L"b.rcs"}, L"/MYRCS"},
        SwitchCase{"program_path_counts", {L"/MYRCS", L"x.rcs"}, L"x.rcs"},
        SwitchCase{"absent", {L"acad.exe", L"/b", L"script.scr"}, std::nullopt},
        SwitchCase{"whole_argument_only", {L"acad.exe", L"/MYRCSX", L"a.rcs"}, std::nullopt},
        SwitchCase{"slash_required", {L"acad.exe", L"-MYRCS", L"a.rcs"}, std::nullopt},
        SwitchCase{"empty_path", {L"acad.exe", L"/MYRCS", L""}, L""},
        SwitchCase{"no_arguments", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// setProcessArguments adds the program path. A path with blanks, quotes and non-ASCII text must
// come back intact, and the later switch is ignored. With no switch the result is nullopt.
TEST(LaunchSwitchOnCommandLine, finds_a_path_with_blanks_quotes_and_non_ascii_text) {
  moorpintest::setProcessArguments({"/nologo", "/myrcs", "/data/场地 scans/a \"b\".rcs", "/MYRCS", "x"});
  EXPECT_EQ(RcsPathFromCommandLine(), std::optional<std::wstring>(L"/data/场地 scans/a \"b\".rcs"));
  moorpintest::setProcessArguments({"/nologo"});
  EXPECT_EQ(RcsPathFromCommandLine(), std::nullopt);
}

}  // namespace
