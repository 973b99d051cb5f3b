#pragma once
// A family of symbol models selected by a context value, created on first use and restarted
// lazily: most contexts never occur in a chunk, and a fresh model equals a reset one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ArithmeticDecoder.h"
#include "LazyModel.h"

namespace laz {

template <size_t N>
class LazySymbolModels {
 public:
  explicit LazySymbolModels(uint32_t symbols) : symbols_(symbols) {}

  SymbolModel& operator[](size_t context) {
    std::unique_ptr<LazyModel<SymbolModel>>& m = models_[context];
    if (!m) m = std::make_unique<LazyModel<SymbolModel>>(symbols_);
    return m->at(generation_);
  }

  void reset() { ++generation_; }

 private:
  uint32_t symbols_;
  ModelGeneration generation_ = 0;
  std::array<std::unique_ptr<LazyModel<SymbolModel>>, N> models_;
};

}  // namespace laz
