#pragma once
// The scanner-channel context of the items that follow POINT14 in a layered record.

#include <cstdint>

#include "LayeredItem.h"

namespace laz {

// How the items after POINT14 follow the context it hands them: a context is created from
// the last values of the one that was current, and version 3 keeps predicting from the old
// context's last values for the one point that switches to an already used context.
class LayeredContextFollower {
 public:
  explicit LayeredContextFollower(bool version4) : version4_(version4) {}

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
