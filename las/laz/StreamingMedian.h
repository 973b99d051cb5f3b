#pragma once
// The coordinate-delta predictor of POINT10 v2 and POINT14: five sorted values that
// alternately drop their top and bottom end. Not a true running median; its exact
// update rule is part of the format.

#include <cstdint>

namespace laz {

class StreamingMedian {
 public:
  void reset() {
    for (auto& v : values_) v = 0;
    dropTop_ = true;
  }

  int32_t median() const { return values_[2]; }

  void push(int32_t x) {
    if (dropTop_) {
      const bool flip = x >= values_[2];
      insertFromTop(x);
      if (flip) dropTop_ = false;
    } else {
      const bool flip = x <= values_[2];
      insertFromBottom(x);
      if (flip) dropTop_ = true;
    }
  }

 private:
  // Drops values_[4], then slides x down into place.
  void insertFromTop(int32_t x) {
    int i = 4;
    while (i > 0 && values_[i - 1] > x) {
      values_[i] = values_[i - 1];
      --i;
    }
    values_[i] = x;
  }
  // Drops values_[0], then slides x up into place.
  void insertFromBottom(int32_t x) {
    int i = 0;
    while (i < 4 && values_[i + 1] < x) {
      values_[i] = values_[i + 1];
      ++i;
    }
    values_[i] = x;
  }

  int32_t values_[5] = {0, 0, 0, 0, 0};
  bool dropTop_ = true;
};

}  // namespace laz
