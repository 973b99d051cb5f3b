/*
 * Builds a layered integer decoder's models: a magnitude-class model per context with bits + 1
 * classes, a bit model for class 0, and one corrector model per class 1 to bits.
 */
#include "LayeredIntegerDecoder.h"

#include <stdexcept>

namespace laz {

LayeredIntegerDecoder::LayeredIntegerDecoder(uint32_t bits, uint32_t contexts, const ModelGeneration& generation)
    : small_(generation) {
  if (bits != 16 && bits != kFullBits) throw std::invalid_argument("layered integers have 16 or 32 bits");
  // 0 leaves 32-bit results wrapping; 16 bits fold within 65536.
  span_ = bits == kFullBits ? 0 : 1u << bits;
  magnitude_ = makeLazySymbolModels(contexts, bits + 1, generation);
  fine_.reserve(bits);
  // e.g. class 12 codes 256 symbols here and readCorrector reads its 4 remaining bits raw.
  for (uint32_t k = 1; k <= bits; ++k) fine_.emplace_back(1u << (k < kSplitBits ? k : kSplitBits), generation);
}

}  // namespace laz
