#pragma once
// Paths as the wide-character file calls of the system take them.

#include <string>

#include "WinTypes.h"

// The path itself, or, when its full form (relative to the current folder) is too long for the
// classic limit, that full form with the extended-length prefix ("\\?\" or "\\?\UNC\"), which the file calls accept up to 32,767 characters.
std::wstring SystemPath(LPCWSTR path);

// The same for a path in UTF-8.
std::wstring SystemPathFromUtf8(const std::string& utf8);

// Wide text as UTF-8.
std::string Utf8FromWide(LPCWSTR text);

// The system's message for an error code, in UTF-8, without the trailing line break.
std::string SystemErrorText(DWORD code);
