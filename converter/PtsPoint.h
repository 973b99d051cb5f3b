#pragma once
// One loaded LAS point.

#include <cstdint>
#include <vector>

#include "UninitialisedAllocator.h"

namespace veltrax {

struct PtsPoint {
  double x;         // X * scale + offset of the file header
  double y;
  double z;
  float intensity;  // the 16-bit LAS intensity as a number; 0 when intensity is off
  int32_t red;      // high byte of the 16-bit LAS colour; 255 when colour is off or absent
  int32_t green;
  int32_t blue;
};
static_assert(sizeof(PtsPoint) == 40, "a loaded point takes 40 bytes");

using PtsPointArray = std::vector<PtsPoint, UninitialisedAllocator<PtsPoint>>;

}  // namespace veltrax
