// A failure on a decoding thread reaches the reader as what it is: a chunk the file spoilt as the
// block's error, memory running out as std::bad_alloc raised by take, after every good block before it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "ChunkDecoder.h"
#include "ChunkPipeline.h"
#include "LazFile.h"
#include "LazTestFiles.h"

namespace {

constexpr uint16_t kRecordLength = 4;
constexpr uint64_t kChunkPoints = 20000;  // above a group's points: a group per chunk
constexpr uint64_t kChunkBytes = 64;
constexpr size_t kChunks = 12;

enum class Failure { kDamagedChunk, kOutOfMemory };

// Every byte of chunk k is k; each record it decodes is four bytes k. Raises on the chunk failAt.
class StubDecoder : public laz::ChunkDecoder {
 public:
  StubDecoder(Failure failure, uint8_t failAt) : m_failure(failure), m_failAt(failAt) {}

  void begin(const uint8_t* data, size_t size, uint64_t) override {
    m_chunk = data[0];
    m_end = data + size;
  }
  uint64_t decode(uint8_t* out, uint64_t maxPoints) override {
    if (m_chunk == m_failAt) {
      if (m_failure == Failure::kOutOfMemory) throw std::bad_alloc();
      throw laz::LazError("the chunk's data is damaged");
    }
    for (uint64_t i = 0; i < maxPoints * kRecordLength; ++i) out[i] = m_chunk;
    return maxPoints;
  }
  const uint8_t* end() const override { return m_end; }

 private:
  Failure m_failure;
  uint8_t m_failAt;
  uint8_t m_chunk = 0;
  const uint8_t* m_end = nullptr;
};

class ChunkPipelineFailure : public ::testing::TestWithParam<std::tuple<Failure, size_t, unsigned>> {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < kChunks; ++k) {
      bytes.insert(bytes.end(), kChunkBytes, static_cast<uint8_t>(k));
      m_chunks.push_back(laz::ChunkEntry{k * kChunkBytes, kChunkBytes, kChunkPoints, true});
    }
    // One file per process: test cases run side by side.
    m_path = laztest::writeTempFile("pipeline_" + std::to_string(::getpid()) + ".laz", bytes);
  }
  void TearDown() override { std::remove(m_path.c_str()); }

  std::string m_path;
  std::vector<laz::ChunkEntry> m_chunks;
};

TEST_P(ChunkPipelineFailure, reaches_the_reader_as_what_it_is) {
  const Failure failure = std::get<0>(GetParam());
  const size_t failAt = std::get<1>(GetParam());
  const laz::LazFile file(m_path);
  const laz::ChunkPipeline::DecoderFactory factory = [&] {
    return std::make_unique<StubDecoder>(failure, static_cast<uint8_t>(failAt));
  };
  laz::ChunkPipeline pipeline(file, m_chunks, kRecordLength, factory, std::get<2>(GetParam()));
  for (size_t k = 0; k < failAt; ++k) {
    const laz::ChunkPipeline::Block block = pipeline.take();
    ASSERT_EQ(block.count, kChunkPoints);
    EXPECT_EQ(block.error, "");
    EXPECT_EQ(block.records[0], k);
    EXPECT_EQ(block.records[kChunkPoints * kRecordLength - 1], k);
  }
  if (failure == Failure::kOutOfMemory) {
    EXPECT_THROW(pipeline.take(), std::bad_alloc);
    return;  // the workers still decoding ahead end as the pipeline goes
  }
  const laz::ChunkPipeline::Block block = pipeline.take();
  EXPECT_EQ(block.count, 0u);
  EXPECT_NE(block.error.find("the chunk's data is damaged"), std::string::npos) << block.error;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ChunkPipelineFailure,
    ::testing::Combine(::testing::Values(Failure::kDamagedChunk, Failure::kOutOfMemory),
                       ::testing::Values(size_t{0}, size_t{5}, kChunks - 1), ::testing::Values(1u, 4u)),
    [](const ::testing::TestParamInfo<ChunkPipelineFailure::ParamType>& info) {
      return std::string(std::get<0>(info.param) == Failure::kOutOfMemory ? "out_of_memory" : "damaged_chunk") +
             "_at_chunk_" + std::to_string(std::get<1>(info.param)) + "_on_" +
             std::to_string(std::get<2>(info.param)) + "_threads";
    });

}  // namespace
