#pragma once
// A family of symbol models selected by a byte, created on first use: most of the
// 256 contexts never occur, and a fresh model equals a reset one.

#include <array>
#include <cstdint>
#include <memory>

#include "ArithmeticDecoder.h"

namespace laz {

class LazySymbolModels {
 public:
  explicit LazySymbolModels(uint32_t symbols) : symbols_(symbols) {}

  SymbolModel& operator[](uint8_t context) {
    auto& m = models_[context];
    if (!m) m = std::make_unique<SymbolModel>(symbols_);
    return *m;
  }

  void reset() {
    for (auto& m : models_) {
      if (m) m->reset();
    }
  }

 private:
  uint32_t symbols_;
  std::array<std::unique_ptr<SymbolModel>, 256> models_;
};

}  // namespace laz
