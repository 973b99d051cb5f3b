/*
 * Decodes the extra bytes of layered points: each byte that has a layer adds a symbol from its own
 * 256-symbol model to that byte's last value, and bytes without a layer repeat their last value.
 * The follower picks the context; begin seeds it from the raw first record, and read lets the
 * follower create contexts copied from another. Models are looked up with the context's
 * generation, which restartContext increments.
 */
#include "Byte14Decoder.h"

#include <algorithm>
#include <vector>

#include "LazyModel.h"

namespace laz {

struct Byte14Decoder::Context {
  explicit Context(uint16_t size) : bytes(size, LazyModel<SymbolModel>(256)), last(size) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  ModelGeneration generation = 0;
  std::vector<LazyModel<SymbolModel>> bytes;
  std::vector<uint8_t> last;
};

Byte14Decoder::Byte14Decoder(uint16_t version, uint16_t size, Layer* layers)
    : size_(size), layers_(layers), follower_(version >= 4) {}

Byte14Decoder::~Byte14Decoder() = default;

// Allocated once per decoder; every (re)creation in a chunk only bumps the generation.
Byte14Decoder::Context& Byte14Decoder::restartContext(uint32_t index) {
  std::unique_ptr<Context>& slot = contexts_[index];
  if (!slot) slot = std::make_unique<Context>(size_);
  ++slot->generation;
  return *slot;
}

void Byte14Decoder::begin(const uint8_t* raw, uint32_t& context) {
  follower_.begin(context);
  Context& c = restartContext(follower_.current());
  std::copy(raw, raw + size_, c.last.begin());
}

void Byte14Decoder::read(uint8_t* out, uint32_t& context) {
  const uint32_t predictor = follower_.follow(context, [this](uint32_t index, uint32_t from) {
    Context& created = restartContext(index);
    created.last = contexts_[from]->last;
  });
  Context& c = *contexts_[follower_.current()];
  // The last values come from the predictor context, which may differ from the current one whose
  // models decode; the new bytes are written back into the predictor's array.
  uint8_t* last = contexts_[predictor]->last.data();
  for (uint32_t i = 0; i < size_; ++i) {
    if (Layer& layer = layers_[i]; layer.present) {
      // The sum wraps mod 256 through the uint8_t cast: last 250 plus symbol 10 gives 4.
      last[i] = static_cast<uint8_t>(last[i] + layer.decoder.decodeSymbol(c.bytes[i].at(c.generation)));
    }
    out[i] = last[i];
  }
}

}  // namespace laz
