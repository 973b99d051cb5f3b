#pragma once
// The calling thread's last error code.

#include "WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD code);
