#pragma once
// Conversion between narrow text in a code page and wide text.
//
// On this platform the ANSI code page (CP_ACP) is UTF-8, as Linux systems
// use it for file names and arguments. Bytes that are not valid UTF-8 are
// kept: each becomes the wide character U+DC80 + (byte - 0x80) and turns
// back into the same byte, so every file name survives a round trip.

#include "WinTypes.h"

// Converts narrow text to wide. bytes = -1: the text is zero-terminated and
// the terminator is converted too. wideCapacity = 0: returns the characters
// needed. Returns 0 on failure (GetLastError says why).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int bytes, LPWSTR wide,
                        int wideCapacity);

// Converts wide text to narrow; the arguments mirror MultiByteToWideChar.
// defaultChar and usedDefaultChar must be null for CP_UTF8. flags: 0, which
// turns a character that is no Unicode scalar value into U+FFFD, or, for
// CP_UTF8 only, WC_ERR_INVALID_CHARS, which fails on it instead
// (ERROR_NO_UNICODE_TRANSLATION); the characters that carry undecodable
// bytes are valid either way.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int chars, LPSTR text,
                        int byteCapacity, LPCCH defaultChar, LPBOOL usedDefaultChar);
