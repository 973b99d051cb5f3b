/*
 * Decodes extra bytes as changes from the previous point's bytes, each byte with its own context.
 * Version 1 uses an 8-bit IntegerDecompressor; later versions use one 256-symbol model per byte.
 */
#include "ByteDecoder.h"

namespace laz {

namespace {
constexpr uint32_t kByteSymbols = 256;
}

ByteDecoder::ByteDecoder(uint16_t version, uint16_t size)
    : version_(version), last_(size), byteDelta_(8, version == 1 ? size : 1) {
  if (version_ != 1) models_.assign(size, SymbolModel(kByteSymbols));
}

void ByteDecoder::init(const uint8_t* raw) {
  last_.assign(raw, raw + last_.size());
  byteDelta_.reset();
  for (auto& m : models_) m.reset();
}

void ByteDecoder::read(ArithmeticDecoder& dec, uint8_t* out) {
  const size_t n = last_.size();
  if (version_ == 1) {
    for (size_t i = 0; i < n; ++i) {
      last_[i] = static_cast<uint8_t>(byteDelta_.decompress(dec, last_[i], static_cast<uint32_t>(i)));
    }
  } else {
    // The addition wraps mod 256, so a symbol of 255 lowers a byte by one.
    for (size_t i = 0; i < n; ++i) last_[i] = static_cast<uint8_t>(last_[i] + dec.decodeSymbol(models_[i]));
  }
  for (size_t i = 0; i < n; ++i) out[i] = last_[i];
}

}  // namespace laz
