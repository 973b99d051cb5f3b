#pragma once
// BYTE14 (item type 14), versions 3 and 4: the extra bytes of point formats 6..10, each
// byte coded as a difference to its last value in a layer of its own.

#include <array>
#include <cstdint>
#include <memory>

#include "LayeredContextFollower.h"
#include "LayeredItem.h"

namespace laz {

class Byte14Decoder final : public LayeredItem {
 public:
  // layers: one per byte, `size` of them.
  Byte14Decoder(uint16_t version, uint16_t size, Layer* layers);
  ~Byte14Decoder() override;

  void begin(const uint8_t* raw, uint32_t& context) override;
  void read(uint8_t* out, uint32_t& context) override;

 private:
  struct Context;

  Context& restartContext(uint32_t index);

  uint16_t size_;
  Layer* layers_;
  LayeredContextFollower follower_;
  std::array<std::unique_ptr<Context>, kScannerContexts> contexts_;
};

}  // namespace laz
