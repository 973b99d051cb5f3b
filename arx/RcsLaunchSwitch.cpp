/*
 * Finds the scan path among the process arguments: the command line is split by
 * CommandLineToArgvW, then searched for the switch, and the next argument is returned unchanged.
 */
#include "RcsLaunchSwitch.h"

#include <cwctype>
#include <memory>

#include "CommandLine.h"
#include "LocalMemory.h"

namespace {

constexpr const wchar_t* kRcsSwitch = L"/MYRCS";

bool IsRcsSwitch(LPCWSTR argument) {
  size_t i = 0;
  for (; argument[i] != L'\0' && kRcsSwitch[i] != L'\0'; ++i) {
    // Only the argument is upper-cased, so kRcsSwitch must stay upper case: "/myrcs" matches,
    // while "/MYRCSX" fails the length check below.
    if (static_cast<wchar_t>(std::towupper(argument[i])) != kRcsSwitch[i]) return false;
  }
  return argument[i] == L'\0' && kRcsSwitch[i] == L'\0';
}

struct LocalFreer {
  void operator()(LPWSTR* block) const { LocalFree(block); }
};

}  // namespace

std::optional<std::wstring> FindRcsPathArgument(const LPCWSTR* arguments, int count) {
  for (int i = 0; i < count; ++i) {
    if (!IsRcsSwitch(arguments[i])) continue;
    if (i + 1 < count) return std::wstring(arguments[i + 1]);
    return std::nullopt;  // only the first switch counts
  }
  return std::nullopt;
}

std::optional<std::wstring> RcsPathFromCommandLine() {
  const std::wstring commandLine = GetCommandLineW();
  int count = 0;
  // LocalFreer releases the split block with LocalFree on every return.
  const std::unique_ptr<LPWSTR, LocalFreer> arguments(CommandLineToArgvW(commandLine.c_str(), &count));
  if (!arguments) return std::nullopt;
  return FindRcsPathArgument(const_cast<const LPCWSTR*>(arguments.get()), count);
}
