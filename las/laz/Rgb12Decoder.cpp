/*
 * Decodes the RGB12 colour item of point-wise chunks by rebuilding each point's red, green and
 * blue from the previous point's values in last_, which init seeds from the raw first record. A
 * decoded mask first says which bytes change, and unchanged bytes keep their previous values.
 * Version 1 codes each changed byte's difference through one IntegerDecompressor, using one
 * context per byte slot. Version 2 adds one symbol model per byte and predicts green and blue from
 * red's change. read then stores last_ as little-endian u16 values.
 */
#include "Rgb12Decoder.h"

#include "ByteOrder.h"

namespace laz {

namespace {

// Version 1 masks have six bits, one per byte. Version 2 adds bit 6 for "channels differ", which
// doubles the symbol count.
constexpr uint32_t kUsedSymbolsV1 = 64;
constexpr uint32_t kUsedSymbolsV2 = 128;
constexpr uint32_t kByteSymbols = 256;
constexpr uint32_t kChannelsDiffer = 64;

int32_t lowByte(uint16_t v) { return v & 0xFF; }
int32_t highByte(uint16_t v) { return v >> 8; }
// Keeps a prediction inside the byte range: -3 becomes 0 and 300 becomes 255.
int32_t clamp8(int32_t v) { return v <= 0 ? 0 : (v >= 255 ? 255 : v); }

}  // namespace

Rgb12Decoder::Rgb12Decoder(uint16_t version)
    : version_(version),
      used_(version == 1 ? kUsedSymbolsV1 : kUsedSymbolsV2),
      byteDelta_(8, 6),
      byteModels_{SymbolModel(kByteSymbols), SymbolModel(kByteSymbols), SymbolModel(kByteSymbols),
                  SymbolModel(kByteSymbols), SymbolModel(kByteSymbols), SymbolModel(kByteSymbols)} {}

void Rgb12Decoder::init(const uint8_t* raw) {
  for (uint32_t c = 0; c < 3; ++c) last_[c] = loadU16(raw + 2 * c);
  // Only the models of this decoder's version are reset, because the other set is never used.
  used_.reset();
  if (version_ == 1) {
    byteDelta_.reset();
  } else {
    for (auto& m : byteModels_) m.reset();
  }
}

void Rgb12Decoder::read(ArithmeticDecoder& dec, uint8_t* out) {
  if (version_ == 1) {
    readVersion1(dec);
  } else {
    readVersion2(dec);
  }
  for (uint32_t c = 0; c < 3; ++c) storeU16(out + 2 * c, last_[c]);
}

void Rgb12Decoder::readVersion1(ArithmeticDecoder& dec) {
  const uint32_t used = dec.decodeSymbol(used_);
  for (uint32_t c = 0; c < 3; ++c) {
    int32_t low = lowByte(last_[c]);
    int32_t high = highByte(last_[c]);
    const uint32_t lowBit = 2 * c;
    // Mask bits 2c and 2c+1 select channel c's low and high byte, and the same number is the
    // byte's context. For example, used 0b000110 changes red high and green low. The & 0xFF makes
    // the result wrap.
    if (used & (1u << lowBit)) low = byteDelta_.decompress(dec, low, lowBit) & 0xFF;
    if (used & (2u << lowBit)) high = byteDelta_.decompress(dec, high, lowBit + 1) & 0xFF;
    last_[c] = static_cast<uint16_t>(low | (high << 8));
  }
}

void Rgb12Decoder::readVersion2(ArithmeticDecoder& dec) {
  const uint32_t used = dec.decodeSymbol(used_);
  const int32_t lr = lowByte(last_[0]);
  const int32_t hr = highByte(last_[0]);
  const int32_t lg = lowByte(last_[1]);
  const int32_t hg = highByte(last_[1]);
  const int32_t lb = lowByte(last_[2]);
  const int32_t hb = highByte(last_[2]);
  // The symbol corrects the prediction modulo 256: prediction 250 with symbol 10 gives 4.
  auto corrected = [&dec](SymbolModel& m, int32_t prediction) {
    return static_cast<int32_t>((dec.decodeSymbol(m) + static_cast<uint32_t>(prediction)) & 0xFF);
  };

  const int32_t rl = (used & 1) ? corrected(byteModels_[0], lr) : lr;
  const int32_t rh = (used & 2) ? corrected(byteModels_[1], hr) : hr;
  // Without bit 6, green and blue are copies of red.
  if (!(used & kChannelsDiffer)) {
    const uint16_t grey = static_cast<uint16_t>(rl | (rh << 8));
    last_[0] = last_[1] = last_[2] = grey;
    return;
  }
  // Low bytes of green and blue come before the high bytes.
  int32_t d = rl - lr;
  // Green follows red's change, and blue follows the average of red's and green's changes. Red low
  // 10→15 gives d=5, so green low 100 predicts 105. If green becomes 107, blue low 50 predicts
  // (5+7)/2+50 = 56.
  const int32_t gl = (used & 4) ? corrected(byteModels_[2], clamp8(d + lg)) : lg;
  const int32_t bl = (used & 16) ? corrected(byteModels_[4], clamp8((d + (gl - lg)) / 2 + lb)) : lb;
  d = rh - hr;
  const int32_t gh = (used & 8) ? corrected(byteModels_[3], clamp8(d + hg)) : hg;
  const int32_t bh = (used & 32) ? corrected(byteModels_[5], clamp8((d + (gh - hg)) / 2 + hb)) : hb;
  last_[0] = static_cast<uint16_t>(rl | (rh << 8));
  last_[1] = static_cast<uint16_t>(gl | (gh << 8));
  last_[2] = static_cast<uint16_t>(bl | (bh << 8));
}

}  // namespace laz
