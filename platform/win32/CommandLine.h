#pragma once
// GetCommandLineW of the system and CommandLineToArgvW of its shell library.

#include "WinTypes.h"

#include <shellapi.h>
