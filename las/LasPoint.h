#pragma once
#include <cstdint>

namespace las {

// The fields of one point record the conversion uses.
struct LasPoint {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Z = 0;
  uint16_t intensity = 0;
  uint16_t rgb[3] = {0, 0, 0};  // red, green, blue as stored (16 bit)
  bool hasRgb = false;          // the point format carries RGB colour
};

}  // namespace las
