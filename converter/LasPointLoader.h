#pragma once
// Loading every point of a LAS or LAZ file into memory.

#include <cstdint>

#include "PtsPoint.h"

namespace veltrax {

using LoadProgressFn = void (*)(void* context, int32_t percent);

// Appends the points of the file at path (UTF-8) to records, in file order.
// Returns 0, InvalidParameter (no path), FileNotFound (cannot be opened as
// LAS), LasReadFailed (no points declared, or the file became shorter or could not be read while
// loading, which appends nothing; the reason goes to standard error like the reader's own lines) or
// MemoryAllocationFailed (the records cannot be reserved, or memory runs out while reading, the LAZ
// decoder's threads included; appends nothing, and prints the kit's reason as reportFailure does). A
// file that ends early keeps the points read so far.
int32_t loadLasPoints(const char* path, PtsPointArray& records, bool colour, bool intensity,
                      LoadProgressFn progress, void* progressContext);

}  // namespace veltrax
