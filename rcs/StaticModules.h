#pragma once
// The program's static module table: the modules the kit can load by name without a file.

#include "RxStaticModule.h"

// "RcsFileServices", "ThreadPool", then the end of the table.
extern const OdRxStaticModuleEntry staticModuleTable[];
