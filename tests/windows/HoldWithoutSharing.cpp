// Holds a file open without sharing, as another program may hold a user's input, until its
// standard input ends: hold_without_sharing <file>. Says "held" once the file is held.

#include <cstdio>

#include "UntilInputEnds.h"
#include "WinTypes.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: hold_without_sharing <file>\n", stderr);
    return 2;
  }
  const HANDLE file = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot hold the file (system error %lu)\n", GetLastError());
    return 1;
  }
  sayAndWaitForInputEnd("held");
  CloseHandle(file);
  return 0;
}
