#pragma once
// One item (a slice of the record) of a point-wise compressed chunk.

#include <cstdint>

#include "ArithmeticDecoder.h"

namespace laz {

class PointwiseItemDecoder {
 public:
  virtual ~PointwiseItemDecoder() = default;
  // Starts a chunk: the item's slice of the raw first record; all models fresh.
  virtual void init(const uint8_t* raw) = 0;
  // Decodes the item of the next point into out (the item's slice of the record).
  virtual void read(ArithmeticDecoder& dec, uint8_t* out) = 0;
};

}  // namespace laz
