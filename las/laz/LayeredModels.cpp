/*
 * Builds count lazily restarted symbol models that all watch one generation counter, which must
 * outlive them.
 */
#include "LayeredModels.h"

namespace laz {

std::vector<LazySymbolModel> makeLazySymbolModels(size_t count, uint32_t symbols,
                                                  const ModelGeneration& generation) {
  std::vector<LazySymbolModel> models;
  models.reserve(count);
  for (size_t i = 0; i < count; ++i) models.emplace_back(symbols, generation);
  return models;
}

}  // namespace laz
