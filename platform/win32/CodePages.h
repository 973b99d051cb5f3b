#pragma once
// MultiByteToWideChar and WideCharToMultiByte of the system.

#include "WinTypes.h"
