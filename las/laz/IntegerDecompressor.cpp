/*
 * Builds an IntegerDecompressor's models from its bit width or range. There is one magnitude model
 * per context, and for each magnitude class k a model of the corrector's top min(k, bitsHigh)
 * bits.
 */
#include "IntegerDecompressor.h"

namespace laz {

namespace {
constexpr uint32_t kFullBits = 32;

uint32_t bitLength(uint32_t v) {
  uint32_t n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}
}  // namespace

IntegerDecompressor::IntegerDecompressor(uint32_t bits, uint32_t contexts, uint32_t bitsHigh, uint32_t range)
    : bitsHigh_(bitsHigh) {
  // A range gives the fewest bits that hold range - 1: range 256 gives 8 and range 300 gives 9.
  if (range != 0) {
    correctorBits_ = bitLength(range);
    if ((range & (range - 1)) == 0) --correctorBits_;
    span_ = range;
    correctorMin_ = -static_cast<int32_t>(range / 2);
  } else if (bits > 0 && bits < kFullBits) {
    correctorBits_ = bits;
    span_ = 1u << bits;
    correctorMin_ = -static_cast<int32_t>(1u << (bits - 1));
  } else {
    correctorBits_ = kFullBits;
    span_ = 0;
    correctorMin_ = INT32_MIN;
  }
  magnitude_.reserve(contexts);
  for (uint32_t i = 0; i < contexts; ++i) magnitude_.emplace_back(correctorBits_ + 1);
  fine_.reserve(correctorBits_);
  for (uint32_t k = 1; k <= correctorBits_; ++k) {
    // With bitsHigh 8, class 12 gets a 256-symbol model and readCorrector reads the other 4 bits
    // raw.
    const uint32_t modelBits = k < bitsHigh_ ? k : bitsHigh_;
    fine_.emplace_back(1u << modelBits);
  }
}

}  // namespace laz
