#pragma once
// POINT14 (item type 10), versions 3 and 4: the 30-byte core of point formats 6..10,
// coded in nine layers with models per scanner channel.

#include <array>
#include <cstdint>
#include <memory>

#include "LayeredItem.h"
#include "Point14Record.h"

namespace laz {

class Point14Decoder final : public LayeredItem {
 public:
  static constexpr uint32_t kLayers = 9;
  enum LayerIndex : uint32_t {
    kXyLayer = 0,
    kZLayer,
    kClassificationLayer,
    kFlagsLayer,
    kIntensityLayer,
    kScanAngleLayer,
    kUserDataLayer,
    kPointSourceLayer,
    kGpsTimeLayer,
  };
  static const char* layerName(uint32_t layer);

  // layers: this item's nine layers, in the order of LayerIndex.
  Point14Decoder(uint16_t version, Layer* layers);
  ~Point14Decoder() override;

  void begin(const uint8_t* raw, uint32_t& context) override;
  void read(uint8_t* out, uint32_t& context) override;

 private:
  struct Context;
  // What the current point's return number and number of returns select.
  struct Returns {
    uint32_t map = 0;     // X/Y predictor kind, 0..5
    uint32_t level = 0;   // Z predictor, 0..7
    uint32_t kind = 0;    // 3 single, 2 first, 1 last, 0 intermediate
    uint32_t single = 0;  // 1 when the pulse has one return
  };

  Context& createContext(uint32_t index, const Point14Fields& from);
  Context& switchChannel(Context& old, uint32_t& context);
  uint32_t decodeChangeFlags(Context& c);
  Returns decodeReturns(Context& c, uint32_t f, uint32_t gpsChanged);
  void decodeXY(Context& c, const Returns& returns, uint32_t gpsChanged);
  void decodeAttributes(Context& c, uint32_t f, const Returns& returns, uint32_t gpsChanged);

  bool version4_;
  Layer* layers_;
  uint32_t current_ = 0;
  uint32_t used_ = 0;  // bit per context created in this chunk
  std::array<std::unique_ptr<Context>, kScannerContexts> contexts_;
};

}  // namespace laz
