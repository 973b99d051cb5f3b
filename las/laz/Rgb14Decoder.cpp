/*
 * Decodes RGB14 and RGBNIR14 colour in layered chunks, where colour and near-infrared sit in
 * separate arithmetic-coded layers that may be absent. State is kept per scanner context in
 * contexts_, each Context holding its models, tagged by a generation, and the last colour.
 * LayeredContextFollower tracks the current context. begin seeds it from the raw first record.
 * read lets the follower switch contexts, and a new context copies the last values of the one it
 * comes from. Colour is decoded as byte differences with green and blue predicted from red, and
 * NIR as two plain byte differences.
 */
#include "Rgb14Decoder.h"

#include <vector>

#include "LazyModel.h"

namespace laz {

namespace {

constexpr uint32_t kRed = 0;
constexpr uint32_t kGreen = 1;
constexpr uint32_t kBlue = 2;
constexpr uint32_t kNir = 3;

// Which byte differences follow, and whether green and blue differ from red at all.
constexpr uint32_t kRedLow = 1u << 0;
constexpr uint32_t kRedHigh = 1u << 1;
constexpr uint32_t kGreenLow = 1u << 2;
constexpr uint32_t kGreenHigh = 1u << 3;
constexpr uint32_t kBlueLow = 1u << 4;
constexpr uint32_t kBlueHigh = 1u << 5;
constexpr uint32_t kColoured = 1u << 6;
// The NIR mask is a separate symbol, so its bit numbering starts again at 0.
constexpr uint32_t kNirLow = 1u << 0;
constexpr uint32_t kNirHigh = 1u << 1;

// Wraps a sum into one byte: 250 + 10 gives 4.
int32_t fold8(int32_t v) { return v & 255; }

int32_t clamp8(int32_t v) { return v <= 0 ? 0 : (v >= 255 ? 255 : v); }

int32_t low(uint32_t v) { return static_cast<int32_t>(v & 255u); }
int32_t high(uint32_t v) { return static_cast<int32_t>(v >> 8); }

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void writeU16(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

struct Rgb14Decoder::Context {
  Context()
      : used(128), colour(6, LazyModel<SymbolModel>(256)), nirUsed(4), nirLow(256), nirHigh(256) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Every model in read is fetched with at(generation), so bumping it here marks the context's
  // start in a new chunk or a new scanner context, with last copied in from elsewhere.
  void restart(const std::array<uint16_t, 4>& from) {
    ++generation;
    last = from;
  }

  ModelGeneration generation = 0;
  LazyModel<SymbolModel> used;
  std::vector<LazyModel<SymbolModel>> colour;  // red low, red high, green low, green high, blue low, blue high
  LazyModel<SymbolModel> nirUsed;
  LazyModel<SymbolModel> nirLow;
  LazyModel<SymbolModel> nirHigh;
  std::array<uint16_t, 4> last{};  // red, green, blue, NIR
};

namespace {

int32_t symbol(ArithmeticDecoder& dec, LazyModel<SymbolModel>& m, ModelGeneration generation) {
  return static_cast<int32_t>(dec.decodeSymbol(m.at(generation)));
}

// Green and blue are coded relative to how much red changed.
void decodeRgb(ArithmeticDecoder& dec, std::vector<LazyModel<SymbolModel>>& m, ModelGeneration generation, uint32_t s,
               std::array<uint16_t, 4>& last) {
  const uint32_t lr = last[kRed];
  const uint32_t lg = last[kGreen];
  const uint32_t lb = last[kBlue];
  // A byte not flagged in s repeats the previous point's byte.
  const int32_t rl = (s & kRedLow) ? fold8(symbol(dec, m[0], generation) + low(lr)) : low(lr);
  const int32_t rh = (s & kRedHigh) ? fold8(symbol(dec, m[1], generation) + high(lr)) : high(lr);
  const uint32_t red = static_cast<uint32_t>(rl | rh << 8);
  // Without kColoured the point is grey, and no green or blue symbols follow in the stream.
  if ((s & kColoured) == 0) {
    last[kRed] = last[kGreen] = last[kBlue] = static_cast<uint16_t>(red);
    return;
  }
  int32_t d = rl - low(lr);
  // The prediction is clamped to 0..255, and the decoded symbol is then added modulo 256.
  const int32_t gl = (s & kGreenLow) ? fold8(symbol(dec, m[2], generation) + clamp8(d + low(lg))) : low(lg);
  int32_t bl = low(lb);
  // Blue uses the truncated average of red's and green's changes: d=5 and a green change of 2 give
  // +3.
  if (s & kBlueLow) bl = fold8(symbol(dec, m[4], generation) + clamp8((d + gl - low(lg)) / 2 + low(lb)));
  d = rh - high(lr);
  const int32_t gh = (s & kGreenHigh) ? fold8(symbol(dec, m[3], generation) + clamp8(d + high(lg))) : high(lg);
  int32_t bh = high(lb);
  if (s & kBlueHigh) bh = fold8(symbol(dec, m[5], generation) + clamp8((d + gh - high(lg)) / 2 + high(lb)));
  last[kRed] = static_cast<uint16_t>(red);
  last[kGreen] = static_cast<uint16_t>(gl | gh << 8);
  last[kBlue] = static_cast<uint16_t>(bl | bh << 8);
}

}  // namespace

Rgb14Decoder::Rgb14Decoder(uint16_t version, bool withNir, Layer* layers)
    : withNir_(withNir), layers_(layers), follower_(version >= 4) {}

Rgb14Decoder::~Rgb14Decoder() = default;

const char* Rgb14Decoder::layerName(uint32_t layer) const {
  if (!withNir_) return "RGB14";
  return layer == kNirLayer ? "RGBNIR14 NIR" : "RGBNIR14 RGB";
}

// An existing Context object for the slot is reused rather than reallocated. Its last values come
// from context from, so prediction carries across the switch.
void Rgb14Decoder::createContext(uint32_t index, uint32_t from) {
  std::unique_ptr<Context>& slot = contexts_[index];
  if (!slot) slot = std::make_unique<Context>();
  slot->restart(contexts_[from]->last);
}

// For RGB14 the record has no NIR bytes, so NIR starts at 0.
void Rgb14Decoder::begin(const uint8_t* raw, uint32_t& context) {
  follower_.begin(context);
  const uint32_t index = follower_.current();
  std::unique_ptr<Context>& slot = contexts_[index];
  if (!slot) slot = std::make_unique<Context>();
  const uint16_t nir = withNir_ ? readU16(raw + 2 * kNir) : 0;
  slot->restart({readU16(raw), readU16(raw + 2 * kGreen), readU16(raw + 2 * kBlue), nir});
}

void Rgb14Decoder::read(uint8_t* out, uint32_t& context) {
  // follow may switch the current context, calling createContext for a new one. It returns the
  // context whose last values predict this point.
  const uint32_t predictor =
      follower_.follow(context, [this](uint32_t index, uint32_t from) { createContext(index, from); });
  Context& c = *contexts_[follower_.current()];
  // Models come from the current context, but the previous values read here, and the updated
  // values written back, belong to the predicting context.
  std::array<uint16_t, 4>& last = contexts_[predictor]->last;
  // When a layer is absent, its channels repeat the previous values.
  if (Layer& rgb = layers_[kRgbLayer]; rgb.present) {
    decodeRgb(rgb.decoder, c.colour, c.generation, rgb.decoder.decodeSymbol(c.used.at(c.generation)), last);
  }
  if (withNir_) {
    if (Layer& nir = layers_[kNirLayer]; nir.present) {
      const uint32_t s = nir.decoder.decodeSymbol(c.nirUsed.at(c.generation));
      const uint32_t v = last[kNir];
      const int32_t lo = (s & kNirLow) ? fold8(symbol(nir.decoder, c.nirLow, c.generation) + low(v)) : low(v);
      const int32_t hi = (s & kNirHigh) ? fold8(symbol(nir.decoder, c.nirHigh, c.generation) + high(v)) : high(v);
      last[kNir] = static_cast<uint16_t>(lo | hi << 8);
    }
    // NIR bytes are written only for RGBNIR14, whose record is 8 bytes long.
    writeU16(last[kNir], out + 2 * kNir);
  }
  writeU16(last[kRed], out + 2 * kRed);
  writeU16(last[kGreen], out + 2 * kGreen);
  writeU16(last[kBlue], out + 2 * kBlue);
}

}  // namespace laz
