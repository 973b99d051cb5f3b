#pragma once
// Directions of the RCS normal index: six cube faces of 52 x 52 cells; 16224 is no direction.

#include <array>
#include <cstdint>

namespace rcsread {

typedef std::array<float, 3> Direction;

// The direction of a cell, (0, 0, 0) for an index above 16223.
Direction decodeNormalIndex(std::uint16_t index);

}  // namespace rcsread
