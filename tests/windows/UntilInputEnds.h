#pragma once
// The small helper programs of the Windows tests: each says one word once its work is set up, then
// keeps it so until its standard input ends, when the test lets it go.

#include <cstdio>

#include "WinTypes.h"

inline void sayAndWaitForInputEnd(const char* word) {
  std::puts(word);
  std::fflush(stdout);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char byte = 0;
  DWORD got = 0;
  while (ReadFile(input, &byte, 1, &got, nullptr) && got == 1) {
  }
}
