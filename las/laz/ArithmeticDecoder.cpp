#include "ArithmeticDecoder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace laz {

namespace {
constexpr uint32_t kBitInitialCycle = 4;
constexpr uint32_t kSymbolMaxCycleFactor = 8;
constexpr uint32_t kSmallestTableBits = 3;
constexpr uint32_t kExtraTableBits = 2;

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

SymbolModel::SymbolModel(uint32_t symbols)
    : symbols_(symbols), lastSymbol_(symbols - 1), uniformScale_(symbols == 0 ? 0 : 0x80000000u / symbols) {
  if (symbols < kMinSymbols || symbols > kMaxSymbols) {
    throw std::invalid_argument("symbol model with " + std::to_string(symbols) + " symbols");
  }
  cum_.resize(symbols);
  freq_.resize(symbols);
  log_.resize(firstCycle());
  if (symbols > kTableThreshold) {
    // The table only narrows the search, so its size is ours to choose: four times the
    // customary slots leave about one candidate per slot.
    uint32_t tableBits = kSmallestTableBits;
    while (symbols > (1u << (tableBits + 2))) ++tableBits;
    tableBits += kExtraTableBits;
    tableSize_ = 1u << tableBits;
    tableShift_ = kCumulativeBits - tableBits;
    table_.resize(tableSize_ + 2);
  }
  reset();
}

uint32_t SymbolModel::frequency(uint32_t s) const {
  if (!uniform_) return freq_[s];
  return 1 + static_cast<uint32_t>(std::count(log_.begin(), log_.begin() + logged_, s));
}

void SymbolModel::leaveUniform() {
  std::fill(freq_.begin(), freq_.end(), 1u);
  uint32_t* const freq = freq_.data();
  for (uint32_t i = 0; i < logged_; ++i) ++freq[log_[i]];
  uniform_ = false;
}

void SymbolModel::refresh() {
  if (uniform_) leaveUniform();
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
  if (hasTable()) {
    computeCumulativeAndTable(scale);
  } else {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < n; ++k) {
      cum[k] = (scale * sum) >> (31 - kCumulativeBits);
      sum += freq[k];
    }
  }
  cycle_ = grownCycle(cycle_);
  const uint32_t maxCycle = (n + 6) * kSymbolMaxCycleFactor;
  if (cycle_ > maxCycle) cycle_ = maxCycle;
  countdown_ = cycle_;
}

// table[t] must be the lowest symbol whose range can hold a code in slot t, that is
// the last symbol starting before slot t. Each slot first notes the last symbol that
// starts in it, then a running maximum shifts that one slot on. No data-dependent
// branches: refresh would mispredict them about once per slot.
void SymbolModel::computeCumulativeAndTable(uint32_t scale) {
  uint32_t* const table = table_.data();
  uint32_t* const cum = cum_.data();
  const uint32_t* const freq = freq_.data();
  const uint32_t shift = tableShift_;
  const uint32_t slots = tableSize_ + 2;
  std::fill(table, table + slots, 0u);
  uint32_t sum = 0;
  for (uint32_t k = 0; k < symbols_; ++k) {
    const uint32_t c = (scale * sum) >> (31 - kCumulativeBits);
    cum[k] = c;
    sum += freq[k];
    table[c >> shift] = k;
  }
  uint32_t before = 0;
  for (uint32_t t = 0; t < slots; ++t) {
    const uint32_t here = table[t];
    table[t] = before;
    before = here > before ? here : before;
  }
}

}  // namespace laz
