#pragma once
// Adaptive binary arithmetic decoding: the entropy layer under every LAZ item codec.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace laz {

class ArithmeticDecoder;

// Adaptive probability of a single bit.
class BitModel {
 public:
  static constexpr uint32_t kProbabilityBits = 13;
  static constexpr uint32_t kCountLimit = 1u << kProbabilityBits;
  static constexpr uint32_t kMaxCycle = 64;

  BitModel() { reset(); }
  void reset();

  uint32_t probabilityOfZero() const { return p0_; }
  // Counts a coded bit; the probability adapts every few bits.
  void update(uint32_t bit) {
    if (bit == 0) ++zeros_;
    if (--countdown_ == 0) refresh();
  }

 private:
  void refresh();

  uint32_t zeros_ = 1;
  uint32_t total_ = 2;
  uint32_t p0_ = 1u << (kProbabilityBits - 1);
  uint32_t cycle_ = 4;
  uint32_t countdown_ = 4;
};

// Adaptive distribution over 2..2048 symbols, with a lookup table above 16 symbols.
// Until its first refresh a model is uniform: its cumulative frequencies follow from the
// symbol count alone and the symbols it codes are only logged, so a reset takes constant
// time however large the alphabet (layered chunks may hold a dozen points).
class SymbolModel {
 public:
  static constexpr uint32_t kCumulativeBits = 15;
  static constexpr uint32_t kCountLimit = 1u << kCumulativeBits;
  static constexpr uint32_t kMinSymbols = 2;
  static constexpr uint32_t kMaxSymbols = 2048;
  static constexpr uint32_t kTableThreshold = 16;

  // Throws std::invalid_argument outside 2..2048 symbols.
  explicit SymbolModel(uint32_t symbols);
  void reset() {
    uniform_ = true;
    logged_ = 0;
    total_ = symbols_;
    cycle_ = countdown_ = firstCycle();
  }

  uint32_t symbols() const { return symbols_; }
  // Scaled cumulative frequency of the symbols below s (15-bit).
  uint32_t cumulative(uint32_t s) const { return uniform_ ? uniformCumulative(s) : cum_[s]; }
  uint32_t frequency(uint32_t s) const;
  // Counts a coded symbol; the distribution adapts every few symbols.
  void update(uint32_t s) {
    count(s);
    if (--countdown_ == 0) refresh();
  }

 private:
  friend class ArithmeticDecoder;
  uint32_t firstCycle() const { return (symbols_ + 6) >> 1; }
  uint32_t uniformCumulative(uint32_t s) const { return (uniformScale_ * s) >> (31 - kCumulativeBits); }
  void count(uint32_t s) {
    if (uniform_) {
      log_[logged_++] = static_cast<uint16_t>(s);
    } else {
      ++freq_[s];
    }
  }
  void leaveUniform();
  void refresh();
  void computeCumulativeAndTable(uint32_t scale);
  bool hasTable() const { return !table_.empty(); }

  uint32_t symbols_;
  uint32_t lastSymbol_;
  uint32_t uniformScale_;  // 2^31 / symbols
  uint32_t tableShift_ = 0;
  uint32_t tableSize_ = 0;
  uint32_t total_ = 0;
  uint32_t cycle_ = 0;
  uint32_t countdown_ = 0;
  bool uniform_ = true;
  uint32_t logged_ = 0;
  std::vector<uint32_t> cum_;
  std::vector<uint32_t> freq_;
  std::vector<uint32_t> table_;
  std::vector<uint16_t> log_;  // symbols coded while uniform
};

class ArithmeticDecoder {
 public:
  static constexpr uint32_t kMinWidth = 1u << 24;
  static constexpr uint32_t kStartBytes = 4;

  // Starts on the bytes [data, data + size): reads the 4 big-endian start bytes.
  void init(const uint8_t* data, size_t size);

  inline uint32_t decodeBit(BitModel& m);
  inline uint32_t decodeSymbol(SymbolModel& m);
  // 1..32 equiprobable bits; above 19 bits the low 16 come first.
  inline uint32_t readBits(uint32_t bits);
  uint32_t readShort() { return readBits(16); }
  uint32_t readInt() {
    const uint32_t low = readShort();
    return (readShort() << 16) | low;
  }
  uint64_t readInt64() {
    const uint64_t low = readInt();
    return (static_cast<uint64_t>(readInt()) << 32) | low;
  }

  // Reading never goes past data + size: missing bytes read as 0 and set overrun().
  bool overrun() const { return overrun_; }
  const uint8_t* position() const { return next_; }

 private:
  inline uint32_t decodeUniform(const SymbolModel& m);
  inline uint32_t decodeAdapted(const SymbolModel& m);
  uint32_t nextByte() {
    if (next_ != end_) return *next_++;
    overrun_ = true;
    return 0;
  }
  void renormalise(uint32_t& code, uint32_t& width) {
    do {
      code = (code << 8) | nextByte();
      width <<= 8;
    } while (width < kMinWidth);
  }

  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  // Held in a wider type than the models' counters so that the compiler need not
  // reload them after every counter update.
  uint64_t code_ = 0;
  uint64_t width_ = 0;
  bool overrun_ = false;
};

inline void ArithmeticDecoder::init(const uint8_t* data, size_t size) {
  next_ = data;
  end_ = data + size;
  overrun_ = false;
  uint32_t code = 0;
  for (uint32_t i = 0; i < kStartBytes; ++i) code = (code << 8) | nextByte();
  code_ = code;
  width_ = 0xFFFFFFFFu;
}

inline uint32_t ArithmeticDecoder::decodeBit(BitModel& m) {
  uint32_t code = static_cast<uint32_t>(code_);
  uint32_t width = static_cast<uint32_t>(width_);
  const uint32_t split = m.probabilityOfZero() * (width >> BitModel::kProbabilityBits);
  uint32_t bit;
  if (code < split) {
    bit = 0;
    width = split;
  } else {
    bit = 1;
    code -= split;
    width -= split;
  }
  if (width < kMinWidth) renormalise(code, width);
  code_ = code;
  width_ = width;
  m.update(bit);
  return bit;
}

inline uint32_t ArithmeticDecoder::decodeSymbol(SymbolModel& m) {
  uint32_t s;
  if (m.uniform_) {
    s = decodeUniform(m);
    m.log_[m.logged_++] = static_cast<uint16_t>(s);
  } else {
    s = decodeAdapted(m);
    ++m.freq_[s];
  }
  if (--m.countdown_ == 0) m.refresh();
  return s;
}

// The largest s with cum[s] <= code / unit follows from the uniform cumulative formula:
// cum[s] lies within 2 below s * 2^15 / n, so s is q * n / 2^15 or the symbol after it.
inline uint32_t ArithmeticDecoder::decodeUniform(const SymbolModel& m) {
  uint32_t code = static_cast<uint32_t>(code_);
  const uint32_t high = static_cast<uint32_t>(width_);
  const uint32_t unit = high >> SymbolModel::kCumulativeBits;
  constexpr uint32_t kLastSlot = (1u << SymbolModel::kCumulativeBits) - 1;
  uint32_t q = code / unit;
  // Only damaged data puts the code above the interval; keep s in range.
  if (q > kLastSlot) q = kLastSlot;
  uint32_t s = (q * m.symbols_) >> SymbolModel::kCumulativeBits;
  if (s < m.lastSymbol_ && m.uniformCumulative(s + 1) <= q) ++s;
  const uint32_t low = m.uniformCumulative(s) * unit;
  uint32_t width = (s == m.lastSymbol_ ? high : m.uniformCumulative(s + 1) * unit) - low;
  code -= low;
  if (width < kMinWidth) renormalise(code, width);
  code_ = code;
  width_ = width;
  return s;
}

inline uint32_t ArithmeticDecoder::decodeAdapted(const SymbolModel& m) {
  uint32_t code = static_cast<uint32_t>(code_);
  uint32_t high = static_cast<uint32_t>(width_);
  const uint32_t unit = high >> SymbolModel::kCumulativeBits;
  uint32_t low;
  uint32_t s;
  const uint32_t* cum = m.cum_.data();
  if (m.hasTable()) {
    const uint32_t q = code / unit;
    uint32_t t = q >> m.tableShift_;
    // Only damaged data can put the code above the interval; keep the lookup in bounds.
    if (t > m.tableSize_) t = m.tableSize_;
    s = m.table_[t];
    uint32_t e = m.table_[t + 1] + 1;
    // Masks instead of branches: the comparisons are unpredictable.
    while (e > s + 1) {
      const uint32_t mid = (s + e) >> 1;
      const uint32_t above = 0u - static_cast<uint32_t>(cum[mid] > q);
      e = (mid & above) | (e & ~above);
      s = (s & above) | (mid & ~above);
    }
    low = cum[s] * unit;
    if (s != m.lastSymbol_) high = cum[s + 1] * unit;
  } else {
    low = 0;
    s = 0;
    uint32_t e = m.symbols_;
    uint32_t mid = e >> 1;
    do {
      const uint32_t z = unit * cum[mid];
      const bool above = z > code;
      e = above ? mid : e;
      high = above ? z : high;
      s = above ? s : mid;
      low = above ? low : z;
      mid = (s + e) >> 1;
    } while (mid != s);
  }
  code -= low;
  uint32_t width = high - low;
  if (width < kMinWidth) renormalise(code, width);
  code_ = code;
  width_ = width;
  return s;
}

inline uint32_t ArithmeticDecoder::readBits(uint32_t bits) {
  if (bits > 19) {
    const uint32_t low = readBits(16);
    return (readBits(bits - 16) << 16) | low;
  }
  uint32_t code = static_cast<uint32_t>(code_);
  uint32_t width = static_cast<uint32_t>(width_) >> bits;
  const uint32_t v = code / width;
  code -= v * width;
  if (width < kMinWidth) renormalise(code, width);
  code_ = code;
  width_ = width;
  return v;
}

}  // namespace laz
