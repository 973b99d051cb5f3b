#pragma once
// The Windows calls a host process offers its plug-ins beyond the command
// line and code pages: window-less thread timers, the tick count, ending the
// process, and what a DLL entry function receives.

#include <cstdint>

#include "WinTypes.h"

constexpr UINT WM_TIMER = 0x0113;
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_HANDLE = 6;

using TIMERPROC = void(CALLBACK*)(HWND window, UINT message, UINT_PTR timerId, DWORD time);

// Thread timers are delivered through the message loop of the host's main
// thread. Without a window a new id is made unless id names an existing timer,
// which is then replaced. Returns 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC callback);
BOOL KillTimer(HWND window, UINT_PTR id);

// Milliseconds of the host's clock.
DWORD GetTickCount();

HANDLE GetCurrentProcess();
// Ending the current process ends the host session with exitCode; nothing
// further is dispatched.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
