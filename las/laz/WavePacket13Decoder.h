#pragma once
// WAVEPACKET13 item (descriptor index, data offset, packet size, return location and
// the x(t), y(t), z(t) of formats 4 and 5), version 1.

#include <cstdint>

#include "IntegerDecompressor.h"
#include "PointwiseItemDecoder.h"

namespace laz {

class WavePacket13Decoder final : public PointwiseItemDecoder {
 public:
  static constexpr uint16_t kSize = 29;

  WavePacket13Decoder();
  void init(const uint8_t* raw) override;
  void read(ArithmeticDecoder& dec, uint8_t* out) override;

 private:
  struct Fields {
    uint8_t index = 0;
    uint64_t offset = 0;
    uint32_t size = 0;
    int32_t location = 0;  // the raw bits of the f32 values
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
  };

  uint64_t readOffset(ArithmeticDecoder& dec);

  SymbolModel index_;
  SymbolModel offsetKind_[4];
  IntegerDecompressor offsetDiff_;
  IntegerDecompressor packetSize_;
  IntegerDecompressor location_;
  IntegerDecompressor xyz_;
  Fields last_;
  int32_t lastDiff_ = 0;
  uint32_t lastKind_ = 0;
};

}  // namespace laz
