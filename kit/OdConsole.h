#pragma once
// The kit's console print.

// A hook that receives every console print, called as hook(L"%ls", text).
typedef void (*OdPrintConsoleFunc)(const wchar_t* format, ...);

// Formats printf-style (wide format; "%ls" for wide text) and prints to the hook if one is
// installed, else to standard output as UTF-8; prints nothing when there is no output.
void odPrintConsoleString(const wchar_t* format, ...);

// Installs a hook (null removes it) and returns the previous one.
OdPrintConsoleFunc odSetPrintConsoleFunc(OdPrintConsoleFunc hook);
OdPrintConsoleFunc odGetPrintConsoleFunc();
