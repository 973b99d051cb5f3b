// Damaged layered chunks and item lists the layered decoder cannot take: every failure is a
// LazError that says what is wrong, never a crash, a hang or a read outside the chunk.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "layered_test_files.h"

namespace {

using layered_test::LasFile;
using layered_test::LayeredChunk;

// Runs f and returns the message of the LazError it throws, or an empty string when it returns;
// any other exception passes through and fails the test. Since callers search the result for a
// non-empty phrase, a decode that wrongly succeeds fails their check as well.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const laz::LazError& e) {
    return e.what();
  }
  return "";
}

// ---- layer sizes that do not fit ----

struct LayerSizeCase {
  // Becomes the gtest case name, so it holds only letters, digits and underscores.
  const char* name;
  size_t layer;  // index into the chunk's layer table
  std::function<uint32_t(uint32_t)> claimedSize;  // from the true size; the bytes stay as they are
  const char* expectedError;
};

class LayeredLayerSizes : public ::testing::TestWithParam<LayerSizeCase> {};

TEST_P(LayeredLayerSizes, rejects_a_layer_size_beyond_the_chunk) {
  const LayerSizeCase& c = GetParam();
  const LasFile f = layered_test::loadLasFile("append-bug.laz");
  const LayeredChunk chunk = layered_test::firstChunk(f);
  std::vector<uint8_t> bytes = chunk.bytes();
  // Points at the layer's entry in the size table, which follows the raw first record and the
  // 4-byte point count; for layer 8 that is recordLength + 4 + 32. Only the entry changes, so
  // table and layer bytes disagree.
  uint8_t* size = bytes.data() + f.recordLength + 4 + 4 * c.layer;
  layered_test::putU32(size, c.claimedSize(layered_test::u32(size)));
  // With the XY size one byte too large, each later layer starts one byte late; all still fit
  // until NIR, the last layer with bytes, which now lacks one, so that is the layer the error must
  // name.
  const std::string error = errorOf([&] { layered_test::decodeChunk(f.info, f.recordLength, bytes, chunk.count); });
  EXPECT_NE(error.find(c.expectedError), std::string::npos) << error;
}

// Layers: POINT14 0..8, RGBNIR14 RGB 9 and NIR 10, BYTE14 11..13 (all three empty). A layer
// that claims more shifts the later ones, so the first one that no longer fits is named.
INSTANTIATE_TEST_SUITE_P(
    LayeredDamage, LayeredLayerSizes,
    ::testing::Values(
        LayerSizeCase{"xy_layer_of_4_gigabytes", 0, [](uint32_t) { return 0xFFFFFFFFu; },
                      "the POINT14 XY layer claims 4294967295 bytes"},
        LayerSizeCase{"gps_layer_longer_than_the_chunk", 8, [](uint32_t s) { return s + 300000; },
                      "the POINT14 GPS time layer claims"},
        LayerSizeCase{"xy_layer_one_byte_long", 0, [](uint32_t s) { return s + 1; }, "the RGBNIR14 NIR layer claims"},
        LayerSizeCase{"empty_byte_layer_claims_a_byte", 13, [](uint32_t) { return 1u; },
                      "the BYTE14 byte 2 layer claims 1 bytes but only 0 remain"}),
    [](const ::testing::TestParamInfo<LayerSizeCase>& info) { return info.param.name; });

TEST(LayeredDamage, rejects_a_chunk_cut_before_its_layer_table) {
  const LasFile f = layered_test::loadLasFile("1_4_w_evlr.laz");
  const std::vector<uint8_t> bytes = layered_test::firstChunk(f).bytes();
  auto decoder = laz::makeLayeredChunkDecoder(f.info, f.recordLength);
  const size_t record = f.recordLength;
  // The sizes cut the chunk inside the raw record (0 and record - 1), just after the point count
  // (record + 4), and one byte short of nine POINT14 size entries (record + 4 + 36 = record + 40),
  // so begin must fail before any layer is read.
  for (size_t size : {size_t{0}, record - 1, record + 4, record + 39}) {
    EXPECT_THROW(decoder->begin(bytes.data(), size, 1000), laz::LazError) << size << " bytes";
  }
}

// A chunk of one point is just its raw record: its layers, if there, are never read, and a
// damaged chunk before it leaves nothing behind.
TEST(LayeredDamage, decodes_a_lone_raw_point_with_or_without_layers) {
  const LasFile f = layered_test::loadLasFile("1_4_w_evlr.laz");
  LayeredChunk chunk = layered_test::firstChunk(f);
  const std::vector<uint8_t> whole = chunk.bytes();
  // Cutting the XY layer to 10 bytes makes decoding all points fail, while bytes() rebuilds the
  // size table so it still matches the layers.
  chunk.layers[0].resize(10);
  const std::vector<uint8_t> truncated = chunk.bytes();
  auto decoder = laz::makeLayeredChunkDecoder(f.info, f.recordLength);
  std::vector<uint8_t> records(f.recordLength * 1000);
  // The same decoder is used again below after this throw, so the loop also checks that begin
  // starts afresh.
  decoder->begin(truncated.data(), truncated.size(), chunk.count);
  EXPECT_THROW(decoder->decode(records.data(), chunk.count), laz::LazError);
  // std::as_const gives both addresses the type const vector pointer, which the braced list needs
  // to deduce one element type; the raw record alone has no count or layer table at all.
  for (const std::vector<uint8_t>* bytes : {&std::as_const(chunk.raw), &whole}) {
    decoder->begin(bytes->data(), bytes->size(), 1);
    // Asked for 1000 points, decode stops at the one point begun with and copies the raw record;
    // records holds 1000 records, so the request cannot overrun it.
    ASSERT_EQ(1u, decoder->decode(records.data(), 1000));
    EXPECT_TRUE(std::equal(chunk.raw.begin(), chunk.raw.end(), records.begin()));
    // Once the chunk's points are used up, a further call returns 0.
    EXPECT_EQ(0u, decoder->decode(records.data(), 1000));
  }
}

TEST(LayeredDamage, rejects_an_empty_xy_layer) {
  const LasFile f = layered_test::loadLasFile("1_4_w_evlr.laz");
  LayeredChunk chunk = layered_test::firstChunk(f);
  // Clearing the layer also writes 0 into its size entry through bytes().
  chunk.layers[0].clear();
  const std::string error =
      errorOf([&] { layered_test::decodeChunk(f.info, f.recordLength, chunk.bytes(), chunk.count); });
  EXPECT_NE(error.find("XY layer is empty"), std::string::npos) << error;
}

// ---- layers whose bytes end too early ----

struct TruncatedLayerCase {
  const char* file;
  size_t layer;
  // The layer is cut to this many bytes while bytes() rebuilds its size entry to match, so the
  // table stays valid and only the data runs out.
  size_t keptBytes;
  const char* expectedLayerName;
};

class LayeredTruncatedLayer : public ::testing::TestWithParam<TruncatedLayerCase> {};

TEST_P(LayeredTruncatedLayer, reports_the_layer_that_ends_before_its_points) {
  const TruncatedLayerCase& c = GetParam();
  const LasFile f = layered_test::loadLasFile(c.file);
  LayeredChunk chunk = layered_test::firstChunk(f);
  chunk.layers[c.layer].resize(c.keptBytes);
  const std::string error =
      errorOf([&] { layered_test::decodeChunk(f.info, f.recordLength, chunk.bytes(), chunk.count); });
  EXPECT_NE(error.find(c.expectedLayerName), std::string::npos) << error;
  EXPECT_NE(error.find("ends before its points"), std::string::npos) << error;
}

// Layer numbers follow the item order: in fullwave.laz, layer 11 comes after POINT14's nine and
// RGBNIR14's two, so it is the WAVEPACKET14 layer.
INSTANTIATE_TEST_SUITE_P(LayeredDamage, LayeredTruncatedLayer,
                         ::testing::Values(TruncatedLayerCase{"1_4_w_evlr.laz", 0, 300, "POINT14 XY"},
                                           TruncatedLayerCase{"1_4_w_evlr.laz", 8, 2, "POINT14 GPS time"},
                                           TruncatedLayerCase{"append-bug.laz", 10, 5000, "RGBNIR14 NIR"},
                                           TruncatedLayerCase{"fullwave.laz", 11, 1000, "WAVEPACKET14"},
                                           TruncatedLayerCase{"1.2-with-color.copc.laz", 9, 10, "RGB14"}));

// Whatever the bytes of the layers, decoding ends with the points or with a LazError.
TEST(LayeredDamage, survives_random_bytes_in_every_layer) {
  for (const char* file : {"1_4_w_evlr.laz", "1.2-with-color.copc.laz", "append-bug.laz", "fullwave.laz"}) {
    const LasFile f = layered_test::loadLasFile(file);
    const LayeredChunk original = layered_test::firstChunk(f);
    // A fixed seed makes every run damage the same bytes, so a failure can be replayed; it
    // restarts for each file.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
      LayeredChunk chunk = original;
      for (auto& layer : chunk.layers) {
        for (size_t i = 0; i < layer.size(); ++i) {
          // Even rounds replace about one byte in 64 and keep most of each layer intact; odd
          // rounds replace every byte.
          if (round % 2 == 0 ? random() % 64 == 0 : true) layer[i] = static_cast<uint8_t>(random());
        }
      }
      // Only LazError is caught: the runtime_error decodeChunk throws when no progress is made,
      // any other exception, a crash or a hang still fails the test.
      try {
        layered_test::decodeChunk(f.info, f.recordLength, chunk.bytes(), chunk.count);
      } catch (const laz::LazError&) {
      }
    }
  }
}

// ---- item lists ----

struct ItemListCase {
  const char* name;
  std::vector<laz::LaszipItem> items;  // type, size, version
  // Handed to the factory as is; it need not equal the sum of the item sizes, which the last case
  // uses.
  uint16_t recordLength;
  const char* expected;
};

class LayeredItemList : public ::testing::TestWithParam<ItemListCase> {};

TEST_P(LayeredItemList, rejects_items_it_cannot_decode) {
  const ItemListCase& c = GetParam();
  laz::LaszipInfo info;
  // Only the compressor and items are filled in; every other LaszipInfo field keeps its default.
  info.compressor = 3;
  info.items = c.items;
  // Only construction runs, so each rejection must come from the factory before any chunk is seen.
  const std::string error = errorOf([&] { laz::makeLayeredChunkDecoder(info, c.recordLength); });
  EXPECT_NE(error.find(c.expected), std::string::npos) << "error: '" << error << "'";
}

// Item types as the expected messages name them: 6 POINT10, 10 POINT14, 11 RGB14, 12 RGBNIR14, 13
// WAVEPACKET14, 14 BYTE14. In the last case the items add up to 30 + 6 = 36 while the record
// length says 38.
INSTANTIATE_TEST_SUITE_P(
    LayeredDamage, LayeredItemList,
    ::testing::Values(ItemListCase{"no_items", {}, 30, "no items"},
                      ItemListCase{"point10", {{6, 20, 2}}, 20, "cannot be decoded by the layered compressor"},
                      ItemListCase{"point14_version_1", {{10, 30, 1}}, 30, "POINT14 item version 1"},
                      ItemListCase{"point14_version_5", {{10, 30, 5}}, 30, "POINT14 item version 5"},
                      ItemListCase{"wavepacket14_version_2", {{10, 30, 3}, {13, 29, 2}}, 59,
                                   "WAVEPACKET14 item version 2"},
                      ItemListCase{"point14_of_wrong_size", {{10, 20, 3}}, 20, "POINT14 item has size 20"},
                      ItemListCase{"rgbnir14_of_rgb_size", {{10, 30, 3}, {12, 6, 3}}, 36, "RGBNIR14 item has size 6"},
                      ItemListCase{"byte14_of_no_bytes", {{10, 30, 3}, {14, 0, 3}}, 30, "BYTE14 item has size 0"},
                      ItemListCase{"rgb14_before_point14", {{11, 6, 3}, {10, 30, 3}}, 36, "must start with one POINT14"},
                      ItemListCase{"two_point14", {{10, 30, 3}, {10, 30, 3}}, 60, "must start with one POINT14"},
                      ItemListCase{"record_longer_than_items", {{10, 30, 3}, {11, 6, 3}}, 38, "add up to 36 bytes"}),
    [](const ::testing::TestParamInfo<ItemListCase>& info) { return info.param.name; });

}  // namespace
