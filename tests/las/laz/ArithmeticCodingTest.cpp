// The adaptive models against values worked out by hand from their update rules, and
// the decoder against the generator's encoder over every kind of model and integer.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ArithmeticDecoder.h"
#include "ArithmeticEncoder.h"
#include "IntegerCompressor.h"
#include "IntegerDecompressor.h"

namespace {

using laz::ArithmeticDecoder;
using laz::BitModel;
using laz::SymbolModel;

// Tests the LAZ arithmetic decoder and its adaptive bit and symbol models. The first tests feed
// the decoder zero bytes, so each model's counts follow a known path and its probabilities can be
// compared with numbers worked by hand. The round-trip tests encode with the generator's encoder
// and integer compressor, then decode with fresh models of the same shape, fed the same contexts
// and predictions in the same order; a decoder that falls out of step fails at the first differing
// value. Raw bit reads and the magnitude class reported by k() are checked on small encoded
// streams.
TEST(BitModel, adapts_its_probability_on_the_refresh_schedule) {
  // An all-zero stream decodes zeros only; the model refreshes after 4, then 5 bits.
  const std::vector<uint8_t> zeros(64, 0);
  ArithmeticDecoder dec;
  dec.init(zeros.data(), zeros.size());
  BitModel m;
  EXPECT_EQ(m.probabilityOfZero(), 4096u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dec.decodeBit(m), 0u);
  EXPECT_EQ(m.probabilityOfZero(), 4096u);
  dec.decodeBit(m);
  // The counts start at one zero in two bits, so four zeros give 5/6, and 8192 × 5/6 rounds down
  // to 6826.
  EXPECT_EQ(m.probabilityOfZero(), 6826u);  // zeros 5, total 6
  for (int i = 0; i < 5; ++i) dec.decodeBit(m);
  // 8192 × 10/11 is 7447.27, truncated.
  EXPECT_EQ(m.probabilityOfZero(), 7447u);  // zeros 10, total 11
  m.reset();
  EXPECT_EQ(m.probabilityOfZero(), 4096u);
}

TEST(SymbolModel, starts_uniform_and_rescales_after_its_first_cycle) {
  SymbolModel m(4);
  EXPECT_EQ(m.cumulative(0), 0u);
  // Four symbols split 32768 evenly, 8192 each.
  EXPECT_EQ(m.cumulative(1), 8192u);
  EXPECT_EQ(m.cumulative(2), 16384u);
  EXPECT_EQ(m.cumulative(3), 24576u);
  const std::vector<uint8_t> zeros(64, 0);
  ArithmeticDecoder dec;
  dec.init(zeros.data(), zeros.size());
  // First cycle is (4 + 6) / 2 = 5 symbols, all symbol 0 here.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dec.decodeSymbol(m), 0u);
  EXPECT_EQ(m.cumulative(1), 8192u);
  dec.decodeSymbol(m);
  EXPECT_EQ(m.frequency(0), 6u);
  // The counts total 6 + 1 + 1 + 1 = 9, so 32768 × 6/9 gives 21845, and each later symbol adds
  // 32768/9, about 3641.
  EXPECT_EQ(m.cumulative(1), 21845u);
  EXPECT_EQ(m.cumulative(2), 25486u);
  EXPECT_EQ(m.cumulative(3), 29127u);
}

TEST(SymbolModel, rejects_alphabets_outside_two_to_2048) {
  EXPECT_THROW(SymbolModel(1), std::invalid_argument);
  EXPECT_THROW(SymbolModel(2049), std::invalid_argument);
}

TEST(ArithmeticDecoder, reads_zeros_past_its_bytes_and_reports_the_overrun) {
  const std::vector<uint8_t> bytes = {0x12, 0x34};
  ArithmeticDecoder dec;
  dec.init(bytes.data(), bytes.size());
  // init already reads past the two bytes given, and position stops at the end of the buffer
  // instead of running past it.
  EXPECT_TRUE(dec.overrun());
  EXPECT_EQ(dec.position(), bytes.data() + bytes.size());
}

class SymbolRoundTrip : public ::testing::TestWithParam<uint32_t> {};

// The encoder never uses the lookup table, so this checks the decoder's table search.
TEST_P(SymbolRoundTrip, decodes_what_was_encoded_with_the_same_model) {
  const uint32_t symbols = GetParam();
  // Seeding with the alphabet size makes each case repeatable.
  std::mt19937 rng(symbols);
  std::vector<uint32_t> values(20000);
  for (auto& v : values) {
    // Skewed towards low symbols so the model adapts and rescales.
    const uint32_t r = rng() % symbols;
    // Three quarters of the values fold into the range 0 to symbols/2; for 16 symbols that is 0 to
    // 8.
    v = (rng() % 4 == 0) ? r : r % (symbols / 2 + 1);
  }
  lazgen::ArithmeticEncoder enc;
  SymbolModel encModel(symbols);
  BitModel encBit;
  for (const auto v : values) {
    enc.encodeSymbol(encModel, v);
    // Interleaving bits with symbols checks that the two models share one coder state without
    // disturbing each other.
    enc.encodeBit(encBit, v & 1);
  }
  const std::vector<uint8_t> bytes = enc.finish();

  ArithmeticDecoder dec;
  dec.init(bytes.data(), bytes.size());
  SymbolModel decModel(symbols);
  BitModel decBit;
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(dec.decodeSymbol(decModel), values[i]) << "symbol " << i;
    ASSERT_EQ(dec.decodeBit(decBit), values[i] & 1) << "bit " << i;
  }
  EXPECT_FALSE(dec.overrun());
  // The decoder must end exactly where the encoder's bytes end.
  EXPECT_EQ(dec.position(), bytes.data() + bytes.size());
}

INSTANTIATE_TEST_SUITE_P(AlphabetSizes, SymbolRoundTrip, ::testing::Values(2u, 3u, 16u, 17u, 64u, 256u, 516u, 2048u));

struct IntegerCase {
  uint32_t bits;
  uint32_t contexts;
};

class IntegerRoundTrip : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerRoundTrip, decodes_every_magnitude_class_and_the_extremes) {
  const auto [bits, contexts] = GetParam();
  std::mt19937 rng(bits * 31 + contexts);
  // Shifting by 32 is undefined, so a width of 32 takes the full mask directly.
  const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  std::vector<int32_t> values;
  const int32_t extremes[] = {0, 1, -1, 2, INT32_MAX, INT32_MIN, INT32_MIN + 1, 255, 256, 65535};
  // Extremes are cut to the width, e.g. at 8 bits INT32_MIN becomes 0 and 65535 becomes 255.
  for (const int32_t e : extremes) values.push_back(static_cast<int32_t>(static_cast<uint32_t>(e) & mask));
  for (uint32_t k = 0; k < 32; ++k) {
    for (int i = 0; i < 20; ++i) {
      // Values of up to k + 1 bits; at k = 31 the unsigned 2u << 31 wraps to 0, so the mask
      // becomes all ones.
      values.push_back(static_cast<int32_t>((rng() & ((2u << k) - 1)) & mask));
    }
  }

  lazgen::ArithmeticEncoder enc;
  lazgen::IntegerCompressor ic(bits, contexts);
  int32_t pred = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    // The previous value is the prediction and the context cycles, so the decoder must repeat both
    // exactly to stay in step.
    ic.compress(enc, pred, values[i], static_cast<uint32_t>(i % contexts));
    pred = values[i];
  }
  const std::vector<uint8_t> bytes = enc.finish();

  ArithmeticDecoder dec;
  dec.init(bytes.data(), bytes.size());
  laz::IntegerDecompressor id(bits, contexts);
  pred = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const int32_t v = id.decompress(dec, pred, static_cast<uint32_t>(i % contexts));
    ASSERT_EQ(v, values[i]) << "value " << i;
    pred = v;
  }
  EXPECT_FALSE(dec.overrun());
}

INSTANTIATE_TEST_SUITE_P(Widths, IntegerRoundTrip,
                         ::testing::Values(IntegerCase{8, 1}, IntegerCase{8, 6}, IntegerCase{16, 4},
                                           IntegerCase{32, 1}, IntegerCase{32, 22}));

TEST(IntegerDecompressor, reports_the_magnitude_class_of_the_last_value) {
  lazgen::ArithmeticEncoder enc;
  lazgen::IntegerCompressor ic(32, 2);
  ic.compress(enc, 0, 1000, 0);      // corrector 1000: class 10
  ic.compress(enc, 0, -3, 1);        // corrector -3: class 2
  ic.compress(enc, 0, INT32_MIN, 0);  // the one corrector of class 32
  const std::vector<uint8_t> bytes = enc.finish();
  ArithmeticDecoder dec;
  dec.init(bytes.data(), bytes.size());
  laz::IntegerDecompressor id(32, 2);
  EXPECT_EQ(id.decompress(dec, 0, 0), 1000);
  EXPECT_EQ(id.k(), 10u);
  EXPECT_EQ(id.decompress(dec, 0, 1), -3);
  EXPECT_EQ(id.k(), 2u);
  EXPECT_EQ(id.decompress(dec, 0, 0), INT32_MIN);
  EXPECT_EQ(id.k(), 32u);
}

TEST(ArithmeticDecoder, reads_wide_raw_values_low_half_first) {
  lazgen::ArithmeticEncoder enc;
  enc.writeBits(32, 0xDEADBEEFu);
  enc.writeBits(20, 0xABCDEu);
  enc.writeBits(3, 5);
  const std::vector<uint8_t> bytes = enc.finish();
  ArithmeticDecoder dec;
  dec.init(bytes.data(), bytes.size());
  EXPECT_EQ(dec.readInt(), 0xDEADBEEFu);
  EXPECT_EQ(dec.readBits(20), 0xABCDEu);
  EXPECT_EQ(dec.readBits(3), 5u);
}

}  // namespace
