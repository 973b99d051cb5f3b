#pragma once
// The process command line as one wide string, and its splitting into
// arguments by the Windows rules.

#include "WinTypes.h"

// Records the arguments the process was started with; the start-up code calls
// it before the program's entry point. Each argument is quoted so that
// CommandLineToArgvW gives it back exactly.
void SetProcessCommandLine(int argc, const char* const* argv);

// The command line recorded by SetProcessCommandLine (empty before it).
LPWSTR GetCommandLineW();

// Splits a command line: the program path first (up to the closing quote when
// it starts with one, else up to the first blank), then arguments separated by
// blanks, where quotes group and backslashes escape quotes. Returns one
// LocalAlloc block (free it with LocalFree) with *argc pointers, or null.
// An empty command line gives the path of the running program alone.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argc);
