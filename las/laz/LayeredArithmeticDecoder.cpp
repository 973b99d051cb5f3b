/*
 * Implements the adaptive parts of the layered models and the decoder's start. Models update their
 * probabilities only in refresh, which the decoder calls when countdown_ reaches zero; each cycle
 * grows by a quarter up to a cap. A bit model tracks zeros against a total. A symbol model keeps
 * frequencies, 15-bit cumulative counts and, above 16 symbols, a lookup table into them.
 */
#include "LayeredArithmeticDecoder.h"

#include <stdexcept>
#include <string>

namespace laz {

namespace {
constexpr uint32_t kBitCountLimit = 1u << 13;
constexpr uint32_t kBitMaxCycle = 64;
constexpr uint32_t kSymbolCountLimit = 1u << LayeredSymbolModel::kCumulativeBits;
constexpr uint32_t kMaxSymbols = 2048;
constexpr uint32_t kSmallestTableBits = 3;
constexpr uint32_t kStartBytes = 4;

uint32_t grownCycle(uint32_t cycle) { return (5 * cycle) >> 2; }
}  // namespace

void LayeredBitModel::restart() {
  zeros_ = 1;
  total_ = 2;
  p0_ = 1u << (kProbabilityBits - 1);
  cycle_ = 4;
  countdown_ = 4;
}

// total_ grows by the cycle just decoded, since refresh runs after exactly cycle_ bits. Above 8192
// both counts halve, rounding up, and zeros must stay below total so a 1 keeps some probability.
// For example, 3 zeros of 6 give p0 4095 of 8192.
void LayeredBitModel::refresh() {
  total_ += cycle_;
  if (total_ > kBitCountLimit) {
    total_ = (total_ + 1) >> 1;
    zeros_ = (zeros_ + 1) >> 1;
    if (zeros_ == total_) ++total_;
  }
  p0_ = (zeros_ * (0x80000000u / total_)) >> (31 - kProbabilityBits);
  // Cycles run 4, 5, 6, 7, 8, 10, 12, 15 and so on, up to 64.
  cycle_ = grownCycle(cycle_);
  if (cycle_ > kBitMaxCycle) cycle_ = kBitMaxCycle;
  countdown_ = cycle_;
}

LayeredSymbolModel::LayeredSymbolModel(uint32_t symbols)
    : symbols_(symbols), lastSymbol_(symbols - 1), uniformScale_(symbols == 0 ? 0 : 0x80000000u / symbols) {
  if (symbols < 2 || symbols > kMaxSymbols) {
    throw std::invalid_argument("symbol model with " + std::to_string(symbols) + " symbols");
  }
  cum_ = std::make_unique<uint32_t[]>(symbols);
  freq_ = std::make_unique<uint32_t[]>(symbols);
  // The log holds (symbols + 6) / 2 entries, the length of the first cycle, which is exactly how
  // many symbols a uniform model decodes before its first refresh.
  log_ = std::make_unique<uint16_t[]>((symbols + 6) >> 1);
  if (symbols > kTableThreshold) {
    uint32_t tableBits = kSmallestTableBits;
    while (symbols > (1u << (tableBits + 2))) ++tableBits;
    tableSize_ = 1u << tableBits;
    tableShift_ = kCumulativeBits - tableBits;
    table_ = std::make_unique<uint32_t[]>(tableSize_ + 2);
  }
  restart();
}

void LayeredSymbolModel::leaveUniform() {
  for (uint32_t k = 0; k < symbols_; ++k) freq_[k] = 1;
  // Each symbol starts at 1 plus its logged count, so the frequencies sum to symbols_ + logged_,
  // the value refresh then leaves in total_.
  for (uint32_t i = 0; i < logged_; ++i) ++freq_[log_[i]];
  uniform_ = false;
}

void LayeredSymbolModel::refresh() {
  if (uniform_) leaveUniform();
  total_ += cycle_;
  if (total_ > kSymbolCountLimit) {
    total_ = 0;
    for (uint32_t k = 0; k < symbols_; ++k) {
      freq_[k] = (freq_[k] + 1) >> 1;
      total_ += freq_[k];
    }
  }
  const uint32_t scale = 0x80000000u / total_;
  uint32_t sum = 0;
  uint32_t j = 0;
  for (uint32_t k = 0; k < symbols_; ++k) {
    cum_[k] = (scale * sum) >> (31 - kCumulativeBits);
    sum += freq_[k];
    if (tableSize_ != 0) {
      const uint32_t w = cum_[k] >> tableShift_;
      while (j < w) table_[++j] = k - 1;
    }
  }
  if (tableSize_ != 0) {
    table_[0] = 0;
    while (j <= tableSize_) table_[++j] = lastSymbol_;
  }
  cycle_ = grownCycle(cycle_);
  // With 256 symbols the cycle is capped at 2096 decodes.
  const uint32_t maxCycle = (symbols_ + 6) * 8;
  if (cycle_ > maxCycle) cycle_ = maxCycle;
  countdown_ = cycle_;
}

void LayeredArithmeticDecoder::init(const uint8_t* data, size_t size) {
  next_ = data;
  end_ = data + size;
  overrun_ = false;
  width_ = 0xFFFFFFFFu;
  code_ = 0;
  // The first four bytes form the code, big-endian; a shorter buffer pads with zeros and sets
  // overrun.
  for (uint32_t i = 0; i < kStartBytes; ++i) code_ = (code_ << 8) | nextByte();
}

}  // namespace laz
