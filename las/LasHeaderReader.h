#pragma once
// Reads and checks the public header, the VLRs and the EVLR directory of a LAS file.

#include <functional>
#include <string>

#include "LasFile.h"
#include "LasHeader.h"

namespace las {

using WarningSink = std::function<void(const std::string& problem)>;

// Fills header from file. Returns the reason the file cannot be read as LAS
// (without the path), or an empty string. Damage that still leaves the points
// readable (VLRs that do not fit, EVLRs past the end) goes to warn.
std::string readLasHeader(const LasFile& file, LasHeader& header, const WarningSink& warn);

// Where the point data ends at the latest: where the first extended record after it begins (the
// EVLRs of LAS 1.4, the internal waveform data of LAS 1.3), else the end of the file.
uint64_t pointDataEnd(const LasHeader& header);

// The most points the bytes between the point data offset and pointDataEnd can hold: whole records
// of the header's length for plain point data; for compressed data the decoder's chunk table is the
// bound, and this gives the declared count.
uint64_t pointsTheFileCanHold(const LasHeader& header);

}  // namespace las
