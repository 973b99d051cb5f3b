#pragma once
// Models of the layered items, restarted lazily: a scanner-channel context is re-created at
// every chunk start, and a chunk may hold only a dozen points, so only the models a chunk
// actually uses are put back into their initial state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "LayeredArithmeticDecoder.h"

namespace laz {

// Bumped each time a scanner-channel context is (re)created; a model whose recorded
// generation differs is stale and restarts on its next use.
using ModelGeneration = uint64_t;

class LazySymbolModel {
 public:
  LazySymbolModel(uint32_t symbols, const ModelGeneration& generation) : model_(symbols), generation_(&generation) {}

  LayeredSymbolModel& get() {
    if (seen_ != *generation_) {
      model_.restart();
      seen_ = *generation_;
    }
    return model_;
  }

 private:
  LayeredSymbolModel model_;
  const ModelGeneration* generation_;
  ModelGeneration seen_ = 0;
};

class LazyBitModel {
 public:
  explicit LazyBitModel(const ModelGeneration& generation) : generation_(&generation) {}

  LayeredBitModel& get() {
    if (seen_ != *generation_) {
      model_.restart();
      seen_ = *generation_;
    }
    return model_;
  }

 private:
  LayeredBitModel model_;
  const ModelGeneration* generation_;
  ModelGeneration seen_ = 0;
};

// N symbol models selected by a context value; each is allocated on its first use.
template <size_t N>
class LazySymbolModelTable {
 public:
  LazySymbolModelTable(uint32_t symbols, const ModelGeneration& generation)
      : symbols_(symbols), generation_(&generation) {}

  LayeredSymbolModel& get(size_t index) {
    std::unique_ptr<LazySymbolModel>& slot = models_[index];
    if (!slot) slot = std::make_unique<LazySymbolModel>(symbols_, *generation_);
    return slot->get();
  }

 private:
  uint32_t symbols_;
  const ModelGeneration* generation_;
  std::array<std::unique_ptr<LazySymbolModel>, N> models_;
};

// Builds `count` lazily restarted models of one alphabet.
std::vector<LazySymbolModel> makeLazySymbolModels(size_t count, uint32_t symbols,
                                                  const ModelGeneration& generation);

}  // namespace laz
