#pragma once
// Finding the RCS path after the launch switch "/MYRCS" among the process arguments.

#include <optional>
#include <string>

#include "WinTypes.h"

// The argument right after the first "/MYRCS" (any case); nullopt when the
// switch is missing or is the last argument.
std::optional<std::wstring> FindRcsPathArgument(const LPCWSTR* arguments, int count);

// The same search over the process command line; nullopt also when it cannot be split.
std::optional<std::wstring> RcsPathFromCommandLine();
