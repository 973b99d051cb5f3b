#pragma once
// The arithmetic decoder of the layers, with symbol models that go back to their initial
// state in constant time. A layered chunk restarts every model it uses and may hold only a
// dozen points, so copying whole frequency tables at each restart would cost more than the
// decoding itself. The coding is bit for bit that of ArithmeticDecoder.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace laz {

class LayeredArithmeticDecoder;

class LayeredBitModel {
 public:
  LayeredBitModel() { restart(); }
  void restart();

 private:
  friend class LayeredArithmeticDecoder;
  static constexpr uint32_t kProbabilityBits = 13;
  void refresh();

  uint32_t zeros_ = 1;
  uint32_t total_ = 2;
  uint32_t p0_ = 1u << (kProbabilityBits - 1);
  uint32_t cycle_ = 4;
  uint32_t countdown_ = 4;
};

// Until its first refresh a model is uniform: its cumulative frequencies follow from the
// symbol count alone and the symbols it decodes are only logged; the first refresh turns
// the log into real frequencies.
class LayeredSymbolModel {
 public:
  static constexpr uint32_t kCumulativeBits = 15;

  // 2..2048 symbols; throws std::invalid_argument otherwise.
  explicit LayeredSymbolModel(uint32_t symbols);
  LayeredSymbolModel(LayeredSymbolModel&&) noexcept = default;
  LayeredSymbolModel& operator=(LayeredSymbolModel&&) noexcept = default;

  void restart() {
    uniform_ = true;
    logged_ = 0;
    total_ = symbols_;
    cycle_ = countdown_ = (symbols_ + 6) >> 1;
  }

  uint32_t symbols() const { return symbols_; }

 private:
  friend class LayeredArithmeticDecoder;
  static constexpr uint32_t kTableThreshold = 16;

  uint32_t uniformCumulative(uint32_t s) const { return (uniformScale_ * s) >> (31 - kCumulativeBits); }
  void leaveUniform();
  void refresh();

  uint32_t symbols_;
  uint32_t lastSymbol_;
  uint32_t uniformScale_;  // 2^31 / symbols
  uint32_t tableShift_ = 0;
  uint32_t tableSize_ = 0;  // 0: no lookup table
  uint32_t total_ = 0;
  uint32_t cycle_ = 0;
  uint32_t countdown_ = 0;
  bool uniform_ = true;
  uint32_t logged_ = 0;
  std::unique_ptr<uint32_t[]> cum_;
  std::unique_ptr<uint32_t[]> freq_;
  std::unique_ptr<uint32_t[]> table_;
  std::unique_ptr<uint16_t[]> log_;  // symbols decoded while uniform
};

class LayeredArithmeticDecoder {
 public:
  static constexpr uint32_t kMinWidth = 1u << 24;

  // Starts on the bytes [data, data + size): reads the 4 big-endian start bytes.
  void init(const uint8_t* data, size_t size);

  inline uint32_t decodeBit(LayeredBitModel& m);
  inline uint32_t decodeSymbol(LayeredSymbolModel& m);
  // 1..32 equiprobable bits; above 19 bits the low 16 come first.
  inline uint32_t readBits(uint32_t bits);
  uint32_t readInt() {
    const uint32_t low = readBits(16);
    return (readBits(16) << 16) | low;
  }
  uint64_t readInt64() {
    const uint64_t low = readInt();
    return (static_cast<uint64_t>(readInt()) << 32) | low;
  }

  // Reading never goes past data + size: missing bytes read as 0 and set overrun().
  bool overrun() const { return overrun_; }

 private:
  inline uint32_t decodeUniform(LayeredSymbolModel& m);
  inline uint32_t decodeAdapted(LayeredSymbolModel& m);
  uint32_t nextByte() {
    if (next_ != end_) return *next_++;
    overrun_ = true;
    return 0;
  }
  void renormalise() {
    do {
      code_ = (code_ << 8) | nextByte();
      width_ <<= 8;
    } while (width_ < kMinWidth);
  }

  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint32_t code_ = 0;
  uint32_t width_ = 0;
  bool overrun_ = false;
};

inline uint32_t LayeredArithmeticDecoder::decodeBit(LayeredBitModel& m) {
  const uint32_t split = m.p0_ * (width_ >> LayeredBitModel::kProbabilityBits);
  uint32_t bit;
  if (code_ < split) {
    bit = 0;
    width_ = split;
    ++m.zeros_;
  } else {
    bit = 1;
    code_ -= split;
    width_ -= split;
  }
  if (width_ < kMinWidth) renormalise();
  if (--m.countdown_ == 0) m.refresh();
  return bit;
}

inline uint32_t LayeredArithmeticDecoder::decodeSymbol(LayeredSymbolModel& m) {
  const uint32_t s = m.uniform_ ? decodeUniform(m) : decodeAdapted(m);
  if (--m.countdown_ == 0) m.refresh();
  return s;
}

// The largest s with cum[s] <= code / width follows from the uniform cumulative formula:
// cum[s] lies within 2 below s * 2^15 / n, so s is q * n / 2^15 or the symbol after it.
inline uint32_t LayeredArithmeticDecoder::decodeUniform(LayeredSymbolModel& m) {
  const uint32_t w = width_ >> LayeredSymbolModel::kCumulativeBits;
  uint32_t q = code_ / w;
  // Only damaged data puts the code above the interval; keep s in range.
  if (q >= (1u << LayeredSymbolModel::kCumulativeBits)) q = (1u << LayeredSymbolModel::kCumulativeBits) - 1;
  uint32_t s = (q * m.symbols_) >> LayeredSymbolModel::kCumulativeBits;
  if (s < m.lastSymbol_ && m.uniformCumulative(s + 1) <= q) ++s;
  const uint32_t low = m.uniformCumulative(s) * w;
  const uint32_t high = s == m.lastSymbol_ ? width_ : m.uniformCumulative(s + 1) * w;
  code_ -= low;
  width_ = high - low;
  if (width_ < kMinWidth) renormalise();
  m.log_[m.logged_++] = static_cast<uint16_t>(s);
  return s;
}

inline uint32_t LayeredArithmeticDecoder::decodeAdapted(LayeredSymbolModel& m) {
  uint32_t high = width_;
  uint32_t low;
  uint32_t s;
  width_ >>= LayeredSymbolModel::kCumulativeBits;
  const uint32_t* cum = m.cum_.get();
  if (m.tableSize_ != 0) {
    const uint32_t q = code_ / width_;
    uint32_t t = q >> m.tableShift_;
    if (t > m.tableSize_) t = m.tableSize_;
    s = m.table_[t];
    uint32_t e = m.table_[t + 1] + 1;
    while (e > s + 1) {
      const uint32_t mid = (s + e) >> 1;
      if (cum[mid] > q) {
        e = mid;
      } else {
        s = mid;
      }
    }
    low = cum[s] * width_;
    if (s != m.lastSymbol_) high = cum[s + 1] * width_;
  } else {
    low = 0;
    s = 0;
    uint32_t e = m.symbols_;
    uint32_t mid = e >> 1;
    do {
      const uint32_t z = width_ * cum[mid];
      if (z > code_) {
        e = mid;
        high = z;
      } else {
        s = mid;
        low = z;
      }
      mid = (s + e) >> 1;
    } while (mid != s);
  }
  code_ -= low;
  width_ = high - low;
  if (width_ < kMinWidth) renormalise();
  ++m.freq_[s];
  return s;
}

inline uint32_t LayeredArithmeticDecoder::readBits(uint32_t bits) {
  if (bits > 19) {
    const uint32_t low = readBits(16);
    return (readBits(bits - 16) << 16) | low;
  }
  width_ >>= bits;
  const uint32_t v = code_ / width_;
  code_ -= v * width_;
  if (width_ < kMinWidth) renormalise();
  return v;
}

}  // namespace laz
