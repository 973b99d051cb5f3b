#pragma once
// One item of a layered record (POINT14, RGB14, RGBNIR14, WAVEPACKET14, BYTE14) and the
// layers it reads from.

#include <cstdint>

#include "ArithmeticDecoder.h"

namespace laz {

// Scanner channels 0..3 each get their own models and last values.
constexpr uint32_t kScannerContexts = 4;

// One layer of a chunk: its own arithmetic decoder over its own bytes.
struct Layer {
  ArithmeticDecoder decoder;
  bool present = false;  // an empty layer means the field is unchanged for the whole chunk
};

class LayeredItem {
 public:
  virtual ~LayeredItem() = default;

  // Starts a chunk from this item's bytes of the raw first record. POINT14 sets `context`
  // to the first point's scanner channel; the items after it start in that context.
  virtual void begin(const uint8_t* raw, uint32_t& context) = 0;

  // Decodes this item's bytes of the next point. `context` is handed from item to item
  // within a point (POINT14 sets it, the others follow it).
  virtual void read(uint8_t* out, uint32_t& context) = 0;
};

}  // namespace laz
