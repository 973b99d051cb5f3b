#pragma once
// The integer decompressor's coding (magnitude class, then corrector bits) over lazily
// reset models, for the per-context integers of the layered items.

#include <cstdint>
#include <vector>

#include "LayeredArithmeticDecoder.h"
#include "LayeredModels.h"

namespace laz {

class LayeredIntegerDecoder {
 public:
  // bits: 16 (folded into 0..65535) or 32 (wrapping); the corrector split is always 8.
  LayeredIntegerDecoder(uint32_t bits, uint32_t contexts, const ModelGeneration& generation);

  inline int32_t decompress(LayeredArithmeticDecoder& dec, int32_t pred, uint32_t context = 0);

  // Magnitude class of the last value, whatever context it used.
  uint32_t k() const { return k_; }

 private:
  static constexpr uint32_t kSplitBits = 8;
  static constexpr uint32_t kFullBits = 32;

  inline uint32_t readCorrector(LayeredArithmeticDecoder& dec, uint32_t context);

  static constexpr uint32_t kClass32Corrector = 0x80000000u;  // -2^31, only 32-bit integers reach class 32

  uint32_t span_;  // 0: no folding
  uint32_t k_ = 0;
  std::vector<LazySymbolModel> magnitude_;  // one per context
  LazyBitModel small_;
  std::vector<LazySymbolModel> fine_;  // index k - 1 for class k
};

inline uint32_t LayeredIntegerDecoder::readCorrector(LayeredArithmeticDecoder& dec, uint32_t context) {
  const uint32_t k = dec.decodeSymbol(magnitude_[context].get());
  k_ = k;
  if (k == 0) return dec.decodeBit(small_.get());
  if (k >= kFullBits) return kClass32Corrector;
  uint32_t c = dec.decodeSymbol(fine_[k - 1].get());
  if (k > kSplitBits) {
    const uint32_t extra = k - kSplitBits;
    c = (c << extra) | dec.readBits(extra);
  }
  const uint32_t half = 1u << (k - 1);
  return c >= half ? c + 1 : c - ((half << 1) - 1);
}

inline int32_t LayeredIntegerDecoder::decompress(LayeredArithmeticDecoder& dec, int32_t pred, uint32_t context) {
  uint32_t v = static_cast<uint32_t>(pred) + readCorrector(dec, context);
  if (span_ != 0) {
    if (static_cast<int32_t>(v) < 0) {
      v += span_;
    } else if (v >= span_) {
      v -= span_;
    }
  }
  return static_cast<int32_t>(v);
}

}  // namespace laz
