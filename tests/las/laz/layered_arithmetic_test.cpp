// The layers' arithmetic decoder must read every stream exactly as the shared decoder does:
// any bytes decode to some symbols, so random bytes compare the two over whole alphabets,
// through model refreshes and through restarts while a model is still uniform or not.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ArithmeticDecoder.h"
#include "IntegerDecompressor.h"
#include "LayeredArithmeticDecoder.h"
#include "LayeredIntegerDecoder.h"
#include "LayeredModels.h"

namespace {

std::vector<uint8_t> randomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

class LayeredSymbolDecoding : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LayeredSymbolDecoding, reads_symbols_bits_and_raw_values_like_the_shared_decoder) {
  const uint32_t symbols = GetParam();
  const std::vector<uint8_t> bytes = randomBytes(1 << 16, symbols);
  laz::ArithmeticDecoder shared;
  laz::LayeredArithmeticDecoder layered;
  shared.init(bytes.data(), bytes.size());
  layered.init(bytes.data(), bytes.size());
  laz::SymbolModel sharedModel(symbols);
  laz::LayeredSymbolModel layeredModel(symbols);
  laz::BitModel sharedBit;
  laz::LayeredBitModel layeredBit;
  std::mt19937 steps(99);
  for (int i = 0; i < 40000; ++i) {
    const uint32_t step = steps() % 1600;
    if (step == 0) {
      // Restarts land both inside the uniform phase and after many refreshes.
      sharedModel.reset();
      layeredModel.restart();
      sharedBit.reset();
      layeredBit.restart();
    } else if (step < 75) {
      const uint32_t bits = 1 + steps() % 32;
      ASSERT_EQ(shared.readBits(bits), layered.readBits(bits)) << "raw bits at step " << i;
    } else if (step < 200) {
      ASSERT_EQ(shared.decodeBit(sharedBit), layered.decodeBit(layeredBit)) << "bit at step " << i;
    } else {
      ASSERT_EQ(shared.decodeSymbol(sharedModel), layered.decodeSymbol(layeredModel)) << "symbol at step " << i;
    }
  }
  EXPECT_EQ(shared.readInt64(), layered.readInt64());
  EXPECT_FALSE(layered.overrun());
}

INSTANTIATE_TEST_SUITE_P(LayeredArithmetic, LayeredSymbolDecoding,
                         ::testing::Values(2u, 3u, 4u, 5u, 13u, 16u, 17u, 33u, 64u, 128u, 256u, 515u, 2048u));

TEST(LayeredArithmetic, reads_integers_like_the_shared_decompressor) {
  for (uint32_t bits : {16u, 32u}) {
    const std::vector<uint8_t> bytes = randomBytes(1 << 16, bits);
    laz::ArithmeticDecoder shared;
    laz::LayeredArithmeticDecoder layered;
    shared.init(bytes.data(), bytes.size());
    layered.init(bytes.data(), bytes.size());
    const uint32_t contexts = 5;
    laz::IntegerDecompressor sharedInts(bits, contexts);
    laz::ModelGeneration generation = 1;
    laz::LayeredIntegerDecoder layeredInts(bits, contexts, generation);
    std::mt19937 steps(bits);
    int32_t pred = 0;
    for (int i = 0; i < 10000; ++i) {
      if (i % 3000 == 2999) {
        sharedInts.reset();
        ++generation;
      }
      const uint32_t context = steps() % contexts;
      const int32_t a = sharedInts.decompress(shared, pred, context);
      ASSERT_EQ(a, layeredInts.decompress(layered, pred, context)) << bits << " bits, step " << i;
      ASSERT_EQ(sharedInts.k(), layeredInts.k());
      pred = a;
    }
  }
}

// Reading past the bytes yields zeros and a flag, never a read beyond them.
TEST(LayeredArithmetic, flags_reading_past_its_bytes) {
  const std::vector<uint8_t> bytes = randomBytes(6, 1);
  laz::LayeredArithmeticDecoder dec;
  dec.init(bytes.data(), 2);
  EXPECT_TRUE(dec.overrun());
  dec.init(bytes.data(), bytes.size());
  EXPECT_FALSE(dec.overrun());
  laz::LayeredSymbolModel model(256);
  for (int i = 0; i < 8; ++i) dec.decodeSymbol(model);
  EXPECT_TRUE(dec.overrun());
}

}  // namespace
