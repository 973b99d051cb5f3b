// A header that declares more points than the compressed data holds: the decoder delivers exactly
// the points there are, byte for byte those of the honest file, then says why it stopped. A
// layered chunk states its own count, so the bound is known before decoding.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LazTestFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kPointCount64Offset = 247;
constexpr size_t kVersionMinorOffset = 25;
constexpr size_t kPointDataOffsetOffset = 96;

void putLe(Bytes& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Sets the count in effect: LAS 1.4's 64-bit count, else the legacy one.
Bytes declaring(Bytes b, uint64_t count) {
  if (b[kVersionMinorOffset] >= 4) {
    putLe(b, kPointCount64Offset, count, 8);
  } else {
    putLe(b, laztest::kLegacyPointCountOffset, count, 4);
  }
  return b;
}

// A chunk table pointer that finds no table: the chunks are found back to back.
Bytes withoutTable(Bytes b) {
  const uint64_t at = laztest::parseHeader(b).layout.pointDataOffset;
  putLe(b, at, at, 8);
  return b;
}

struct Overstated {
  const char* name;
  const char* fixture;
  uint64_t raisedBy;
  bool dropTable;
  uint64_t listed;    // pointsListed(): what the file is known to hold before decoding
  const char* error;  // what error() says after the last real point
};

void PrintTo(const Overstated& c, std::ostream* os) { *os << c.name; }

class OverstatedCount : public ::testing::TestWithParam<std::tuple<Overstated, unsigned>> {};

TEST_P(OverstatedCount, delivers_every_real_point_and_no_other) {
  const Overstated& c = std::get<0>(GetParam());
  const unsigned threads = std::get<1>(GetParam());
  const laztest::Decoded honest = laztest::decodeFile(laztest::fixturePath(c.fixture), threads);
  ASSERT_EQ(honest.error, "");

  Bytes bytes = laztest::readFile(laztest::fixturePath(c.fixture));
  const uint64_t declared = laztest::parseHeader(bytes).layout.pointCount + c.raisedBy;
  bytes = declaring(std::move(bytes), declared);
  if (c.dropTable) bytes = withoutTable(std::move(bytes));
  const std::string path = laztest::writeTempFile(std::string(c.name) + "_" + std::to_string(threads) + ".laz", bytes);
  const laztest::LasFile header = laztest::parseHeader(bytes);
  ASSERT_EQ(header.layout.pointCount, declared);

  EXPECT_EQ(laz::LazPointReader(path, header.info, header.layout, threads).pointsListed(), c.listed);
  const laztest::Decoded lying = laztest::decodeFile(path, threads);
  ASSERT_EQ(lying.count, honest.count);
  EXPECT_TRUE(lying.records == honest.records) << "the points differ from the honest file's";
  EXPECT_NE(lying.error.find(c.error), std::string::npos) << lying.error;
  const std::string after = "(after " + std::to_string(honest.count) + " of " + std::to_string(declared) + " points)";
  EXPECT_NE(lying.error.find(after), std::string::npos) << lying.error;
}

constexpr uint64_t kLarge = 1'000'000'000;

const Overstated kOverstated[] = {
    // Layered, one chunk under a fixed-size table: the chunk's own count is the bound.
    {"layered_by_one", "append-bug.laz", 1, false, 37805, "the chunks hold only 37805 points"},
    {"layered_by_two", "append-bug.laz", 2, false, 37805, "the chunks hold only 37805 points"},
    {"layered_by_a_billion", "append-bug.laz", kLarge, false, 37805, "the chunks hold only 37805 points"},
    {"layered_with_evlr_by_one", "1_4_w_evlr.laz", 1, false, 1000, "the chunks hold only 1000 points"},
    {"layered_with_evlr_by_a_billion", "1_4_w_evlr.laz", kLarge, false, 1000, "the chunks hold only 1000 points"},
    {"layered_waveforms_by_one", "fullwave.laz", 1, false, 10750, "the chunks hold only 10750 points"},
    // Layered, variable-size chunks: the table lists every count.
    {"layered_variable_by_one", "1.2-with-color.copc.laz", 1, false, 1065, "the chunk table lists only 1065 points"},
    // Layered without a table: each chunk found back to back yields no more than it states.
    {"layered_without_table_by_one", "append-bug.laz", 1, true, 37806, "chunk 1"},
    {"layered_without_table_by_a_billion", "1_4_w_evlr.laz", kLarge, true, 1000 + kLarge, "chunk 1"},
    // Point-wise data states no count: decoding stops at the last point before the data runs out.
    {"pointwise_by_one", "1815.laz", 1, false, 1248, "compressed data ends early"},
    {"pointwise_by_a_billion", "simple.laz", kLarge, false, 50000, "compressed data ends early"},
    {"compressor_1_by_one", "TO_core_last_zoom.laz", 1, false, 213094, "compressed data ends early"},
    {"compressor_1_by_two", "simple-laszip-compressor-version-1.2r0.laz", 2, false, 1067,
     "compressed data ends early"},
};

INSTANTIATE_TEST_SUITE_P(Files, OverstatedCount,
                         ::testing::Combine(::testing::ValuesIn(kOverstated), ::testing::Values(1u, 4u)),
                         [](const ::testing::TestParamInfo<std::tuple<Overstated, unsigned>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_threads_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
