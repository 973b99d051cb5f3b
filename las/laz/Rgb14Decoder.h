#pragma once
// RGB14 (item type 11) and RGBNIR14 (item type 12), versions 3 and 4: colour coded in one
// layer as byte differences, near-infrared in a second layer for RGBNIR14.

#include <array>
#include <cstdint>
#include <memory>

#include "LayeredContextFollower.h"
#include "LayeredItem.h"

namespace laz {

class Rgb14Decoder final : public LayeredItem {
 public:
  enum LayerIndex : uint32_t { kRgbLayer = 0, kNirLayer = 1 };

  // withNir: RGBNIR14 (8 bytes, two layers) instead of RGB14 (6 bytes, one layer).
  Rgb14Decoder(uint16_t version, bool withNir, Layer* layers);
  ~Rgb14Decoder() override;

  uint32_t layerCount() const { return withNir_ ? 2 : 1; }
  const char* layerName(uint32_t layer) const;

  void begin(const uint8_t* raw, uint32_t& context) override;
  void read(uint8_t* out, uint32_t& context) override;

 private:
  struct Context;

  void createContext(uint32_t index, uint32_t from);

  bool withNir_;
  Layer* layers_;
  LayeredContextFollower follower_;
  std::array<std::unique_ptr<Context>, kScannerContexts> contexts_;
};

}  // namespace laz
