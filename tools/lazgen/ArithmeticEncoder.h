#pragma once
// The encoding side of laz::ArithmeticDecoder, driving the same adaptive models.

#include <cstdint>
#include <vector>

#include "ArithmeticDecoder.h"

namespace lazgen {

class ArithmeticEncoder {
 public:
  void encodeBit(laz::BitModel& m, uint32_t bit);
  void encodeSymbol(laz::SymbolModel& m, uint32_t s);
  // 1..32 raw bits; above 19 bits the low 16 go first, as the decoder reads them.
  void writeBits(uint32_t bits, uint32_t value);

  // Flushes the state so that a decoder reads exactly the bytes written, no more.
  std::vector<uint8_t> finish();

 private:
  void addToBase(uint32_t x);
  void renormalise();

  std::vector<uint8_t> out_;
  uint32_t base_ = 0;
  uint32_t length_ = 0xFFFFFFFFu;
};

}  // namespace lazgen
