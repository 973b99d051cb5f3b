#pragma once
// The hand-over to the RCS writer: kit start, module, data source, converter.

#include <cstdint>
#include <memory>

#include "PtsPoint.h"

namespace veltrax {

// Writes the RCS file at outputPath (UTF-8) from the loaded records.
// Returns Success, InvalidParameter (no path or no records), MemoryAllocationFailed (memory ran
// out) or RcsWriteFailed; the failure's reason is printed through the kit's console on the way
// (reportFailure). Temporary files the writer cannot remove stay listed under the caller's scope
// (TempFileRegistry.h). When the caller keeps no reference of its own, the records are freed as
// soon as the writer has taken them in.
int32_t writeRcsFromPoints(const char* outputPath, std::shared_ptr<const PtsPointArray> records,
                           bool colour, bool intensity);

}  // namespace veltrax
