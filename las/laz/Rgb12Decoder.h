#pragma once
// RGB12 item (u16 red, green, blue), versions 1 and 2.

#include <cstdint>

#include "IntegerDecompressor.h"
#include "PointwiseItemDecoder.h"

namespace laz {

class Rgb12Decoder final : public PointwiseItemDecoder {
 public:
  static constexpr uint16_t kSize = 6;

  explicit Rgb12Decoder(uint16_t version);
  void init(const uint8_t* raw) override;
  void read(ArithmeticDecoder& dec, uint8_t* out) override;

 private:
  void readVersion1(ArithmeticDecoder& dec);
  void readVersion2(ArithmeticDecoder& dec);

  const uint16_t version_;
  SymbolModel used_;
  IntegerDecompressor byteDelta_;  // version 1
  SymbolModel byteModels_[6];      // version 2: R, G, B low and high bytes
  uint16_t last_[3] = {0, 0, 0};
};

}  // namespace laz
