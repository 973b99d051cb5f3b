#pragma once
// One item of a layered record (POINT14, RGB14, RGBNIR14, WAVEPACKET14, BYTE14) and the
// layers it reads from.

#include <cstdint>

#include "LayeredArithmeticDecoder.h"

namespace laz {

// Scanner channels 0..3 each get their own models and last values.
constexpr uint32_t kScannerContexts = 4;

// One layer of a chunk: its own arithmetic decoder over its own bytes.
struct Layer {
  LayeredArithmeticDecoder decoder;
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

// How the items after POINT14 follow the context it hands them: a context is created from
// the last values of the one that was current, and version 3 keeps predicting from the old
// context's last values for the one point that switches to an already used context.
class ContextFollower {
 public:
  explicit ContextFollower(bool version4) : version4_(version4) {}

  void begin(uint32_t context) {
    current_ = context & (kScannerContexts - 1);
    used_ = 1u << current_;
  }

  uint32_t current() const { return current_; }

  // Switches to `context`; returns the context whose last values predict this point.
  // create(newContext, fromContext) initialises a context on its first use in the chunk.
  template <class Create>
  uint32_t follow(uint32_t context, Create&& create) {
    uint32_t predictor = current_;
    context &= kScannerContexts - 1;
    if (context != current_) {
      current_ = context;
      if ((used_ & (1u << context)) == 0) {
        used_ |= 1u << context;
        create(context, predictor);
        predictor = context;
      } else if (version4_) {
        predictor = context;
      }
    }
    return predictor;
  }

 private:
  bool version4_;
  uint32_t current_ = 0;
  uint32_t used_ = 0;
};

}  // namespace laz
