#pragma once
// A model put back into its initial state on its first use after its owner restarts: an
// owner of hundreds of models (a scanner-channel context, an integer decompressor) then
// restarts in constant time, which matters for chunks of a dozen points.

#include <cstdint>

namespace laz {

// Bumped by an owner at each restart; a model that saw another generation is stale.
using ModelGeneration = uint64_t;

template <class Model>
class LazyModel {
 public:
  LazyModel() = default;
  explicit LazyModel(uint32_t symbols) : model_(symbols) {}

  Model& at(ModelGeneration generation) {
    if (seen_ != generation) {
      model_.reset();
      seen_ = generation;
    }
    return model_;
  }

 private:
  Model model_;
  ModelGeneration seen_ = 0;
};

}  // namespace laz
