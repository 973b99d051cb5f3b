// Files made by repeating a fixture's chunks decode to the fixture's points repeated,
// with one thread and with many.

#include <gtest/gtest.h>

#include <cstring>

#include "LazGenerator.h"
#include "LazTestFiles.h"

namespace {

struct GeneratorCase {
  const char* name;
  lazgen::ChunkSizing sizing;
  unsigned threads;
};

std::ostream& operator<<(std::ostream& os, const GeneratorCase& c) { return os << c.name; }

class ReplicatedLaz : public ::testing::TestWithParam<GeneratorCase> {};

TEST_P(ReplicatedLaz, decodes_to_the_source_points_repeated) {
  const auto& c = GetParam();
  constexpr uint64_t kCopies = 40;  // several groups of chunks for the worker threads
  const lazgen::LazGenerator generator(laztest::fixturePath("simple.laz"));
  const std::string path = std::string(VX_BINARY_DIR) + "/laz_test_replicated_" + c.name + ".laz";
  const lazgen::GeneratedLaz made = generator.write(path, kCopies, c.sizing);
  // 40 copies of 1065 points give 42600 points, with one chunk per copy.
  EXPECT_EQ(made.pointCount, 1065 * kCopies);
  EXPECT_EQ(made.chunkCount, kCopies);

  const auto header = laztest::parseHeader(laztest::readFile(path));
  // The header as written must agree with what write() reports.
  EXPECT_EQ(header.layout.pointCount, made.pointCount);
  EXPECT_EQ(header.info.chunkSize, made.chunkSize);

  const auto twinBytes = laztest::readFile(laztest::fixturePath("simple.las"));
  const auto twin = laztest::parseHeader(twinBytes);
  const size_t length = twin.layout.recordLength;
  const auto decoded = laztest::decodeFile(path, c.threads);
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.count, made.pointCount);
  for (uint64_t i = 0; i < decoded.count; ++i) {
    // Copies repeat the source's points in order, so point i matches simple.las record i % 1065.
    const uint8_t* want = &twinBytes[twin.layout.pointDataOffset + (i % 1065) * length];
    ASSERT_EQ(std::memcmp(&decoded.records[i * length], want, length), 0) << "record " << i;
  }
}

// Automatic sizing (the cases named fixed) and Variable each run on one thread and on more; 0 is
// passed as a thread count too.
INSTANTIATE_TEST_SUITE_P(
    Sizing, ReplicatedLaz,
    ::testing::Values(GeneratorCase{"fixed_one_thread", lazgen::ChunkSizing::Automatic, 1},
                      GeneratorCase{"fixed_four_threads", lazgen::ChunkSizing::Automatic, 4},
                      GeneratorCase{"variable_one_thread", lazgen::ChunkSizing::Variable, 1},
                      GeneratorCase{"variable_all_cores", lazgen::ChunkSizing::Variable, 0}),
    [](const ::testing::TestParamInfo<GeneratorCase>& info) { return std::string(info.param.name); });

TEST(LazGenerator, repeats_the_many_small_variable_chunks_of_a_layered_file) {
  constexpr uint64_t kCopies = 30;
  const std::string source = laztest::fixturePath("1.2-with-color.copc.laz");
  const std::string path = std::string(VX_BINARY_DIR) + "/laz_test_replicated_layered.laz";
  const lazgen::GeneratedLaz made = lazgen::LazGenerator(source).write(path, kCopies);
  // The source has 65 chunks, so 30 copies give 1950; 0xFFFFFFFF is the chunk size reported for
  // Variable sizing, as the next test also checks.
  EXPECT_EQ(made.chunkCount, 65 * kCopies);
  EXPECT_EQ(made.chunkSize, 0xFFFFFFFFu);

  // The source decoded once on one thread is the reference; the copy, decoded with 0 threads, must
  // be that block 30 times over.
  const auto once = laztest::decodeFile(source, 1);
  ASSERT_EQ(once.error, "");
  const auto decoded = laztest::decodeFile(path, 0);
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.count, once.count * kCopies);
  for (uint64_t copy = 0; copy < kCopies; ++copy) {
    ASSERT_EQ(std::memcmp(&decoded.records[copy * once.records.size()], once.records.data(), once.records.size()), 0)
        << "copy " << copy;
  }
}

TEST(LazGenerator, keeps_a_fixed_chunk_size_only_when_every_chunk_is_full) {
  const lazgen::LazGenerator generator(laztest::fixturePath("simple.laz"));
  const std::string path = std::string(VX_BINARY_DIR) + "/laz_test_replicated_sizes.laz";
  // Two full copies keep the 1065-point chunk size, and Variable sizing reports 0xFFFFFFFF.
  // copiesFor(10000) gives 10: 10 copies hold 10650 points, 9 only 9585.
  EXPECT_EQ(generator.write(path, 2).chunkSize, 1065u);
  EXPECT_EQ(generator.write(path, 2, lazgen::ChunkSizing::Variable).chunkSize, 0xFFFFFFFFu);
  EXPECT_EQ(generator.copiesFor(10000), 10u);
}

TEST(LazGenerator, refuses_a_source_without_a_chunk_table) {
  // The refusal comes from the constructor, before any write.
  EXPECT_THROW(lazgen::LazGenerator(laztest::fixturePath("TO_core_last_zoom.laz")), std::runtime_error);
}

}  // namespace
