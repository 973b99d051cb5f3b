#pragma once
// The few Win32 window calls the widgets make, served by Qt's own windows so
// that callers read as they would on Windows. A handle is a QWindow's winId().

#include <cstdint>

#include "WinTypes.h"

// HWND_BOTTOM (1) is left out: the offscreen platform numbers its first window 1.
inline const HWND HWND_TOP = reinterpret_cast<HWND>(std::intptr_t{0});
// HWND_BOTTOM (1) is left out: the offscreen platform numbers its first window 1.
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(std::intptr_t{-1});
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(std::intptr_t{-2});

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;

constexpr int GWL_EXSTYLE = -20;
constexpr LONG_PTR WS_EX_TOPMOST = 0x00000008;

// Outer (frame) rectangle in physical pixels: a screen keeps its top-left
// corner and scales its extent by its device pixel ratio.
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);

// Position and size are physical pixels of the outer rectangle. The z-order
// is kept among the native windows that these calls have met, topmost ones
// above the others, and pushed to the windowing system by raising in order.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);

// Neighbours in that z-order: GW_HWNDNEXT is the window directly below.
HWND GetWindow(HWND hWnd, UINT uCmd);

// Only GWL_EXSTYLE is answered, with WS_EX_TOPMOST for topmost windows.
LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex);

BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
