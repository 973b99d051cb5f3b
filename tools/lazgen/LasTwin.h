#pragma once
// The uncompressed twin of a LAS or LAZ file: the same points, as LAS, for comparing how
// loading each costs and what each loads.

#include <cstdint>
#include <string>

namespace lazgen {

// Reads every point of input and writes them to output as LAS with the input's version, point
// format, scale and offset: coordinates, intensity and colour as read, the other fields zero.
// Returns the points written; throws std::runtime_error when input cannot be read whole.
uint64_t writeLasTwin(const std::string& input, const std::string& output);

}  // namespace lazgen
