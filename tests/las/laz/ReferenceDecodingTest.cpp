// The shared decoder against a plain one written from the coding rules (models that rebuild
// their cumulative frequencies at every reset, a linear symbol search). Random bytes decode
// to some symbols, so they compare the two over whole alphabets, through refreshes, and
// through restarts while a model is still uniform or long after.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "ArithmeticDecoder.h"
#include "IntegerDecompressor.h"
#include "LazySymbolModels.h"

namespace {

// The same seed always gives the same bytes; each byte keeps the low 8 bits of one 32-bit draw.
std::vector<uint8_t> randomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// freq holds the counts, and cum holds each symbol's scaled start. update counts a symbol and
// calls refresh after countdown updates.
struct PlainSymbolModel {
  explicit PlainSymbolModel(uint32_t n) : freq(n), cum(n) { reset(); }

  // Setting cycle to the alphabet size for the first refresh makes total equal the sum of the
  // all-one counts. After that, cycle and countdown restart at (n+6)/2: for 8 symbols, total is 8
  // and the next refresh comes after 7 updates.
  void reset() {
    std::fill(freq.begin(), freq.end(), 1u);
    total = 0;
    cycle = static_cast<uint32_t>(freq.size());
    refresh();
    cycle = countdown = static_cast<uint32_t>(freq.size() + 6) / 2;
  }

  void update(uint32_t s) {
    ++freq[s];
    if (--countdown == 0) refresh();
  }

  // total grows by the number of updates since the last refresh, so it stays equal to the sum of
  // freq. Above 32768, every count is halved, rounding up, so no count becomes 0. scale times sum
  // is at most 2^31, so it cannot overflow. For two symbols with counts {1,1}: scale is 2^30, and
  // cum is {0, 16384}.
  void refresh() {
    total += cycle;
    if (total > (1u << 15)) {
      total = 0;
      for (uint32_t& f : freq) total += f = (f + 1) / 2;
    }
    const uint32_t scale = 0x80000000u / total;
    uint32_t sum = 0;
    for (size_t k = 0; k < freq.size(); ++k) {
      cum[k] = (scale * sum) >> 16;
      sum += freq[k];
    }
    // The gap between refreshes grows by a quarter each time, with a cap of 8(n+6). For two
    // symbols the gaps after the first are 4, then 5, then 6.
    cycle = std::min((5 * cycle) / 4, static_cast<uint32_t>(freq.size() + 6) * 8);
    countdown = cycle;
  }

  std::vector<uint32_t> freq;
  std::vector<uint32_t> cum;
  uint32_t total = 0;
  uint32_t cycle = 0;
  uint32_t countdown = 0;
};

class PlainDecoder {
 public:
  // code_ is the offset of the value inside the current interval [0, width_). It starts from the
  // first four bytes, read big-endian.
  PlainDecoder(const uint8_t* data, size_t size) : next_(data), end_(data + size) {
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | nextByte();
  }

  // The search walks down from the last symbol to the first one whose scaled start is not above
  // code_. It stops at symbol 0, because cum[0] is 0. The last symbol's interval runs to width_,
  // so the rounding remainder goes to it.
  uint32_t decodeSymbol(PlainSymbolModel& m) {
    const uint32_t unit = width_ >> 15;
    const uint32_t last = static_cast<uint32_t>(m.cum.size()) - 1;
    uint32_t s = last;
    while (m.cum[s] * unit > code_) --s;
    const uint32_t low = m.cum[s] * unit;
    const uint32_t high = s == last ? width_ : m.cum[s + 1] * unit;
    code_ -= low;
    width_ = high - low;
    renormalise();
    m.update(s);
    return s;
  }

  uint32_t decodeBit(laz::BitModel& m) {
    // A code_ below the split decodes a 0. That keeps the interval's lower part; a 1 keeps the
    // upper part.
    const uint32_t split = m.probabilityOfZero() * (width_ >> laz::BitModel::kProbabilityBits);
    const uint32_t bit = code_ >= split ? 1 : 0;
    if (bit) {
      code_ -= split;
      width_ -= split;
    } else {
      width_ = split;
    }
    renormalise();
    m.update(bit);
    return bit;
  }

  uint32_t readBits(uint32_t bits) {
    // Wide reads come in two pieces, the low 16 bits first. A 32-bit read is 16 bits, then 16
    // more.
    if (bits > 19) {
      const uint32_t low = readBits(16);
      return (readBits(bits - 16) << 16) | low;
    }
    // width_ is at least 2^24 here, so after a shift of at most 19 bits it is still at least 32
    // and the division is defined.
    width_ >>= bits;
    const uint32_t v = code_ / width_;
    code_ -= v * width_;
    renormalise();
    return v;
  }

 private:
  // Past the end, zeros are fed in, so a short input still decodes without reading outside it.
  uint32_t nextByte() { return next_ != end_ ? *next_++ : 0; }
  // Keeps width_ at or above 2^24 by moving in one byte at a time.
  void renormalise() {
    while (width_ < (1u << 24)) {
      code_ = (code_ << 8) | nextByte();
      width_ <<= 8;
    }
  }

  const uint8_t* next_;
  const uint8_t* end_;
  uint32_t code_ = 0;
  uint32_t width_ = 0xFFFFFFFFu;
};

class SymbolDecoding : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SymbolDecoding, reads_symbols_bits_and_raw_values_like_the_plain_decoder) {
  // The alphabet size also seeds the random bytes, so each alphabet decodes a different stream.
  const uint32_t symbols = GetParam();
  const std::vector<uint8_t> bytes = randomBytes(1 << 16, symbols);
  laz::ArithmeticDecoder shared;
  shared.init(bytes.data(), bytes.size());
  PlainDecoder plain(bytes.data(), bytes.size());
  laz::SymbolModel sharedModel(symbols);
  PlainSymbolModel plainModel(symbols);
  laz::BitModel sharedBit;
  laz::BitModel plainBit;
  // The fixed seed gives every alphabet the same order of operations. Of 1600 outcomes, 1
  // restarts, 74 read raw bits, 125 decode bits, and the rest decode symbols.
  std::mt19937 steps(99);
  for (int i = 0; i < 40000; ++i) {
    const uint32_t step = steps() % 1600;
    if (step == 0) {
      // Restarts land both inside the uniform phase and after many refreshes.
      sharedModel.reset();
      plainModel.reset();
      sharedBit.reset();
      plainBit.reset();
    } else if (step < 75) {
      // Widths from 1 to 32 reach both the single read and the split read.
      const uint32_t bits = 1 + steps() % 32;
      ASSERT_EQ(shared.readBits(bits), plain.readBits(bits)) << "raw bits at step " << i;
    } else if (step < 200) {
      ASSERT_EQ(shared.decodeBit(sharedBit), plain.decodeBit(plainBit)) << "bit at step " << i;
    } else {
      ASSERT_EQ(shared.decodeSymbol(sharedModel), plain.decodeSymbol(plainModel)) << "symbol at step " << i;
      // After each symbol, the first, middle and last cumulative starts must match the plain
      // model.
      for (uint32_t s : {0u, symbols / 2, symbols - 1}) {
        ASSERT_EQ(sharedModel.cumulative(s), plainModel.cum[s]) << "cumulative " << s << " at step " << i;
      }
    }
  }
  // A last 32-bit read shows that both decoders end at the same place in the stream.
  EXPECT_EQ(shared.readBits(32), plain.readBits(32));
  EXPECT_FALSE(shared.overrun());
}

INSTANTIATE_TEST_SUITE_P(Alphabets, SymbolDecoding,
                         ::testing::Values(2u, 3u, 4u, 5u, 13u, 16u, 17u, 33u, 64u, 128u, 256u, 515u, 2048u));

// Each update adds one to a count that starts at 1: symbol 3 updated twice reads 3, and symbol 5
// updated once reads 2.
TEST(SymbolModel, counts_the_symbols_of_its_uniform_phase) {
  laz::SymbolModel m(8);
  for (uint32_t s : {3u, 3u, 5u}) m.update(s);
  EXPECT_EQ(m.frequency(3), 3u);
  EXPECT_EQ(m.frequency(5), 2u);
  EXPECT_EQ(m.frequency(0), 1u);
  m.reset();
  EXPECT_EQ(m.frequency(3), 1u);
}

// A lazily restarted model must decode exactly as a newly made one.
TEST(IntegerDecompressor, decodes_after_a_reset_like_a_new_decompressor) {
  for (uint32_t bits : {16u, 32u}) {
    const std::vector<uint8_t> bytes = randomBytes(1 << 16, bits);
    laz::ArithmeticDecoder a;
    laz::ArithmeticDecoder b;
    a.init(bytes.data(), bytes.size());
    b.init(bytes.data(), bytes.size());
    const uint32_t contexts = 5;
    laz::IntegerDecompressor reused(bits, contexts);
    auto fresh = std::make_unique<laz::IntegerDecompressor>(bits, contexts);
    std::mt19937 steps(bits);
    int32_t pred = 0;
    for (int i = 0; i < 10000; ++i) {
      // Short runs restart models still uniform, long ones models that have adapted.
      if (i % 3000 == 2999 || (i > 5000 && i % 7 == 0)) {
        // After step 5000, restarts come every 7 steps, which is before the models get far from
        // uniform.
        reused.reset();
        fresh = std::make_unique<laz::IntegerDecompressor>(bits, contexts);
      }
      const uint32_t context = steps() % contexts;
      // Both decoders read the same bytes, and each decoded value becomes the next prediction, so
      // the two sides always get the same inputs.
      const int32_t v = reused.decompress(a, pred, context);
      ASSERT_EQ(v, fresh->decompress(b, pred, context)) << bits << " bits, step " << i;
      ASSERT_EQ(reused.k(), fresh->k());
      pred = v;
    }
  }
}

TEST(LazySymbolModels, decode_after_a_reset_like_new_models) {
  const std::vector<uint8_t> bytes = randomBytes(1 << 14, 7);
  laz::ArithmeticDecoder a;
  laz::ArithmeticDecoder b;
  a.init(bytes.data(), bytes.size());
  b.init(bytes.data(), bytes.size());
  laz::LazySymbolModels<4> reused(64);
  auto fresh = std::make_unique<laz::LazySymbolModels<4>>(64);
  for (int i = 0; i < 4000; ++i) {
    if (i % 500 == 499) {
      reused.reset();
      fresh = std::make_unique<laz::LazySymbolModels<4>>(64);
    }
    // Only indices 0 to 2 are used.
    const size_t context = static_cast<size_t>(i % 3);
    ASSERT_EQ(a.decodeSymbol(reused[context]), b.decodeSymbol((*fresh)[context])) << "step " << i;
  }
}

}  // namespace
