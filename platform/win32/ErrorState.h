#pragma once
// GetLastError and SetLastError of the system.

#include "WinTypes.h"
