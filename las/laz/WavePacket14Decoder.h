#pragma once
// WAVEPACKET14 (item type 13), versions 3 and 4: the 29-byte wave packet of point formats
// 9 and 10, coded in one layer with the wave packet codec per scanner channel.

#include <array>
#include <cstdint>
#include <memory>

#include "LayeredContextFollower.h"
#include "LayeredItem.h"

namespace laz {

constexpr size_t kWavePacketSize = 29;

struct WavePacketFields {
  uint8_t descriptorIndex = 0;
  uint64_t offset = 0;  // byte offset to the waveform data
  uint32_t size = 0;    // waveform packet size in bytes
  // Raw bits of the f32 return point location and x(t), y(t), z(t).
  uint32_t location = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t z = 0;
};

WavePacketFields readWavePacket(const uint8_t* record);
void writeWavePacket(const WavePacketFields& w, uint8_t* record);

class WavePacket14Decoder final : public LayeredItem {
 public:
  WavePacket14Decoder(uint16_t version, Layer* layer);
  ~WavePacket14Decoder() override;

  void begin(const uint8_t* raw, uint32_t& context) override;
  void read(uint8_t* out, uint32_t& context) override;

 private:
  struct Context;

  Context& restartContext(uint32_t index, const WavePacketFields& from);
  void decode(ArithmeticDecoder& dec, Context& c, WavePacketFields& last);

  Layer* layer_;
  LayeredContextFollower follower_;
  std::array<std::unique_ptr<Context>, kScannerContexts> contexts_;
};

}  // namespace laz
