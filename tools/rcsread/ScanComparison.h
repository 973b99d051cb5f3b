#pragma once
// Compares two RCS scans in everything their content fixes: the head (but the scan id),
// the sections' sizes, the properties, every voxel record and every voxel's points as a
// set, since the stored order of a voxel's points is shuffled afresh on every write.

#include <cstddef>
#include <string>
#include <vector>

#include "RcsReader.h"

namespace rcsread {

// The differences found, at most maxReports of them, each a line naming what differs;
// empty when the scans hold the same content.
std::vector<std::string> compareScans(RcsReader& a, RcsReader& b, std::size_t maxReports = 20);

}  // namespace rcsread
