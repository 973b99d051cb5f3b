#pragma once
// Integers coded as a corrector to a prediction: magnitude class by model, then the
// corrector's bits (the high ones by model, the rest raw).

#include <cstdint>
#include <vector>

#include "ArithmeticDecoder.h"
#include "LazyModel.h"

// Every point calls this several times; a call per integer is measurable.
#if defined(__GNUC__)
#define LAZ_INLINE_ALWAYS __attribute__((always_inline)) inline
#else
#define LAZ_INLINE_ALWAYS inline
#endif

namespace laz {

class IntegerDecompressor {
 public:
  IntegerDecompressor(uint32_t bits = 16, uint32_t contexts = 1, uint32_t bitsHigh = 8, uint32_t range = 0);

  // All models to their initial state, each on its first use.
  void reset() {
    ++generation_;
    k_ = 0;
  }

  int32_t decompress(ArithmeticDecoder& dec, int32_t pred, uint32_t context = 0);

  // Magnitude class of the last value, whatever context it used.
  uint32_t k() const { return k_; }

 private:
  int32_t readCorrector(ArithmeticDecoder& dec, uint32_t context);

  uint32_t bitsHigh_;
  uint32_t correctorBits_;  // largest magnitude class
  uint32_t span_;           // 0: no folding
  int32_t correctorMin_;
  uint32_t k_ = 0;
  ModelGeneration generation_ = 0;
  std::vector<LazyModel<SymbolModel>> magnitude_;  // one per context
  LazyModel<BitModel> small_;
  std::vector<LazyModel<SymbolModel>> fine_;  // index k - 1 for class k
};

LAZ_INLINE_ALWAYS int32_t IntegerDecompressor::readCorrector(ArithmeticDecoder& dec, uint32_t context) {
  const uint32_t k = dec.decodeSymbol(magnitude_[context].at(generation_));
  k_ = k;
  if (k == 0) return static_cast<int32_t>(dec.decodeBit(small_.at(generation_)));
  if (k >= 32) return correctorMin_;
  uint32_t c = dec.decodeSymbol(fine_[k - 1].at(generation_));
  if (k > bitsHigh_) {
    const uint32_t extra = k - bitsHigh_;
    c = (c << extra) | dec.readBits(extra);
  }
  const uint32_t half = 1u << (k - 1);
  if (c >= half) {
    c += 1;
  } else {
    c -= (half << 1) - 1;
  }
  return static_cast<int32_t>(c);
}

LAZ_INLINE_ALWAYS int32_t IntegerDecompressor::decompress(ArithmeticDecoder& dec, int32_t pred, uint32_t context) {
  const int32_t c = readCorrector(dec, context);
  int32_t v = static_cast<int32_t>(static_cast<uint32_t>(pred) + static_cast<uint32_t>(c));
  if (span_ != 0) {
    if (v < 0) {
      v = static_cast<int32_t>(static_cast<uint32_t>(v) + span_);
    } else if (static_cast<uint32_t>(v) >= span_) {
      v = static_cast<int32_t>(static_cast<uint32_t>(v) - span_);
    }
  }
  return v;
}

}  // namespace laz
