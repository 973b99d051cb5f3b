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
  // Until its first symbol a model keeps its initial state: resetting it again is a no-op.
  const uint32_t initialCycle = (symbols_ + 6) >> 1;
  if (total_ == symbols_ && countdown_ == initialCycle && cycle_ == initialCycle) return;
  for (auto& f : freq_) f = 1;
  total_ = 0;
  cycle_ = symbols_;
  refresh();
  cycle_ = countdown_ = (symbols_ + 6) >> 1;
}

void SymbolModel::refresh() {
  uint32_t* const freq = freq_.data();
  uint32_t* const cum = cum_.data();
  const uint32_t n = symbols_;
  total_ += cycle_;
  if (total_ > kCountLimit) {
    uint32_t total = 0;
    for (uint32_t k = 0; k < n; ++k) {
      freq[k] = (freq[k] + 1) >> 1;
      total += freq[k];
    }
    total_ = total;
  }
  const uint32_t scale = 0x80000000u / total_;
  uint32_t sum = 0;
  for (uint32_t k = 0; k < n; ++k) {
    cum[k] = (scale * sum) >> (31 - kCumulativeBits);
    sum += freq[k];
  }
  if (hasTable()) fillTable();
  cycle_ = grownCycle(cycle_);
  const uint32_t maxCycle = (n + 6) * kSymbolMaxCycleFactor;
  if (cycle_ > maxCycle) cycle_ = maxCycle;
  countdown_ = cycle_;
}

// table[t] is the lowest symbol whose range can hold a code in slot t: the symbol
// before the first one starting at or beyond slot t. Filled without data-dependent
// branches, which refresh would otherwise mispredict once per slot.
void SymbolModel::fillTable() {
  constexpr uint32_t kUnset = 0xFFFFFFFFu;
  uint32_t* const table = table_.data();
  const uint32_t* const cum = cum_.data();
  const uint32_t shift = tableShift_;
  const uint32_t last = tableSize_ + 1;
  for (uint32_t t = 1; t <= last; ++t) table[t] = kUnset;
  // Backwards, so each slot keeps the first symbol starting in it.
  for (uint32_t k = symbols_ - 1; k >= 1; --k) table[cum[k] >> shift] = k - 1;
  uint32_t next = symbols_ - 1;
  for (uint32_t t = last; t >= 1; --t) {
    const uint32_t v = table[t];
    next = v == kUnset ? next : v;
    table[t] = next;
  }
  table[0] = 0;
}

}  // namespace laz
