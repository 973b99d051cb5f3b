#pragma once
// BYTE item (the extra bytes of point formats 0..5), versions 1 and 2.

#include <cstdint>
#include <vector>

#include "IntegerDecompressor.h"
#include "PointwiseItemDecoder.h"

namespace laz {

class ByteDecoder final : public PointwiseItemDecoder {
 public:
  ByteDecoder(uint16_t version, uint16_t size);
  void init(const uint8_t* raw) override;
  void read(ArithmeticDecoder& dec, uint8_t* out) override;

 private:
  const uint16_t version_;
  std::vector<uint8_t> last_;
  IntegerDecompressor byteDelta_;     // version 1: one context per byte
  std::vector<SymbolModel> models_;  // version 2: one model per byte
};

}  // namespace laz
