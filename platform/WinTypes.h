/*
 * Maps the Windows type names, handles and constants onto standard fixed-width types, so that code
 * written for the Windows API builds on Linux, while the win32 header of the same name takes the
 * system's own definitions instead.
 */
#pragma once
// The Windows types and constants the programs use, for a Linux build.

#include <cstddef>
#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using DWORD = uint32_t;
using LONG = int32_t;
using LONG_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using HANDLE = void*;
using LPVOID = void*;
using WCHAR = wchar_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPCCH = const char*;
using LPCWCH = const wchar_t*;
using LPBOOL = BOOL*;
using HLOCAL = void*;
using SIZE_T = size_t;

// Declared but never defined, so each handle is its own pointer type and an HWND cannot be passed
// where an HINSTANCE is wanted.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

struct HWND__;
using HWND = HWND__*;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef CALLBACK
#define CALLBACK
#endif

#ifndef WINAPI
#define WINAPI
#endif
#ifndef APIENTRY
#define APIENTRY
#endif

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
// LocalAlloc here tests only the LMEM_ZEROINIT bit, so LPTR gives a block filled with zeros.
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

constexpr int SW_SHOWDEFAULT = 10;

constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
