#pragma once
// The encoding side of laz::IntegerDecompressor: a value as a corrector to a prediction.

#include <cstdint>
#include <vector>

#include "ArithmeticEncoder.h"

namespace lazgen {

class IntegerCompressor {
 public:
  IntegerCompressor(uint32_t bits = 16, uint32_t contexts = 1, uint32_t bitsHigh = 8);

  void compress(ArithmeticEncoder& enc, int32_t pred, int32_t real, uint32_t context = 0);

 private:
  void writeCorrector(ArithmeticEncoder& enc, int32_t corrector, uint32_t context);

  uint32_t bitsHigh_;
  uint32_t correctorBits_;
  uint32_t span_;  // 0: no folding
  int32_t correctorMin_;
  int32_t correctorMax_;
  std::vector<laz::SymbolModel> magnitude_;
  laz::BitModel small_;
  std::vector<laz::SymbolModel> fine_;  // index k - 1 for class k
};

}  // namespace lazgen
