#pragma once
// LocalAlloc and LocalFree of the system.

#include "WinTypes.h"
