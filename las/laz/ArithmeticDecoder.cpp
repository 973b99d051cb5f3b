#include "ArithmeticDecoder.h"

#include <stdexcept>
#include <string>

namespace laz {

namespace {
constexpr uint32_t kBitInitialCycle = 4;
constexpr uint32_t kSymbolMaxCycleFactor = 8;
constexpr uint32_t kSmallestTableBits = 3;

uint32_t grownCycle(uint32_t cycle) { return (5 * cycle) >> 2; }
}  // namespace

void BitModel::reset() {
  zeros_ = 1;
  total_ = 2;
  p0_ = 1u << (kProbabilityBits - 1);
  cycle_ = kBitInitialCycle;
  countdown_ = kBitInitialCycle;
}

void BitModel::refresh() {
  total_ += cycle_;
  if (total_ > kCountLimit) {
    total_ = (total_ + 1) >> 1;
    zeros_ = (zeros_ + 1) >> 1;
    if (zeros_ == total_) ++total_;
  }
  p0_ = (zeros_ * (0x80000000u / total_)) >> (31 - kProbabilityBits);
  cycle_ = grownCycle(cycle_);
  if (cycle_ > kMaxCycle) cycle_ = kMaxCycle;
  countdown_ = cycle_;
}

SymbolModel::SymbolModel(uint32_t symbols) : symbols_(symbols), lastSymbol_(symbols - 1) {
  if (symbols < kMinSymbols || symbols > kMaxSymbols) {
    throw std::invalid_argument("symbol model with " + std::to_string(symbols) + " symbols");
  }
  cum_.resize(symbols);
  freq_.resize(symbols);
  if (symbols > kTableThreshold) {
    uint32_t tableBits = kSmallestTableBits;
    while (symbols > (1u << (tableBits + 2))) ++tableBits;
    tableSize_ = 1u << tableBits;
    tableShift_ = kCumulativeBits - tableBits;
    table_.resize(tableSize_ + 2);
  }
  reset();
}

void SymbolModel::reset() {
  for (auto& f : freq_) f = 1;
  total_ = 0;
  cycle_ = symbols_;
  refresh();
  cycle_ = countdown_ = (symbols_ + 6) >> 1;
}

void SymbolModel::refresh() {
  total_ += cycle_;
  if (total_ > kCountLimit) {
    total_ = 0;
    for (auto& f : freq_) {
      f = (f + 1) >> 1;
      total_ += f;
    }
  }
  const uint32_t scale = 0x80000000u / total_;
  uint32_t sum = 0;
  uint32_t j = 0;
  for (uint32_t k = 0; k < symbols_; ++k) {
    cum_[k] = (scale * sum) >> (31 - kCumulativeBits);
    sum += freq_[k];
    if (hasTable()) {
      const uint32_t w = cum_[k] >> tableShift_;
      while (j < w) table_[++j] = k - 1;
    }
  }
  if (hasTable()) {
    table_[0] = 0;
    while (j <= tableSize_) table_[++j] = symbols_ - 1;
  }
  cycle_ = grownCycle(cycle_);
  const uint32_t maxCycle = (symbols_ + 6) * kSymbolMaxCycleFactor;
  if (cycle_ > maxCycle) cycle_ = maxCycle;
  countdown_ = cycle_;
}

}  // namespace laz
