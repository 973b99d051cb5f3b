#pragma once
// The streaming "median of five" that predicts POINT14's X and Y deltas. It is not the true
// median of the last five values: the encoder's exact update rule has to be mirrored.

#include <array>
#include <cstdint>

namespace laz {

class Point14Median {
 public:
  void reset() {
    values_ = {0, 0, 0, 0, 0};
    dropHighest_ = true;
  }

  int32_t median() const { return values_[2]; }

  void push(int32_t x) {
    if (dropHighest_) {
      const bool flip = x >= values_[2];
      int i = 3;
      while (i >= 0 && values_[i] > x) {
        values_[i + 1] = values_[i];
        --i;
      }
      values_[i + 1] = x;
      if (flip) dropHighest_ = false;
    } else {
      const bool flip = x <= values_[2];
      int i = 1;
      while (i <= 4 && values_[i] < x) {
        values_[i - 1] = values_[i];
        ++i;
      }
      values_[i - 1] = x;
      if (flip) dropHighest_ = true;
    }
  }

 private:
  std::array<int32_t, 5> values_{};  // ascending
  bool dropHighest_ = true;
};

}  // namespace laz
