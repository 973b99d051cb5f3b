// Locating and decoding chunk tables, on fixtures and on patched copies of them.

#include <gtest/gtest.h>

#include "ChunkTable.h"
#include "LazTestFiles.h"

namespace {

using laz::ChunkTable;
using laz::readChunkTable;

// Tests LAZ chunk table reading through tableOf, which hands readChunkTable the whole file
// together with the point data offset, chunk size and point count parsed from its header. Fixtures
// supply a variable-size table, a fixed-size table and a file with no points. Patched copies of
// simple.laz move the table pointer, truncate the file or overwrite the table's first bytes, and
// each kind of damage must leave no chunks and a problem text naming the cause. In simple.laz the
// points start at 333 with an eight-byte table pointer, so its single chunk runs from 341 up to
// the table at 18203.
ChunkTable tableOf(const std::vector<uint8_t>& bytes) {
  const auto f = laztest::parseHeader(bytes);
  return readChunkTable(bytes.data(), bytes.size(), f.layout.pointDataOffset, f.info.chunkSize, f.layout.pointCount);
}

// Writes v little-endian, the order in which the table pointer is stored.
void putI64(std::vector<uint8_t>& b, size_t at, int64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

TEST(ChunkTable, decodes_the_point_counts_and_sizes_of_variable_chunks) {
  const auto bytes = laztest::readFile(laztest::fixturePath("1.2-with-color.copc.laz"));
  const ChunkTable t = tableOf(bytes);
  ASSERT_EQ(t.problem, "");
  ASSERT_EQ(t.chunks.size(), 65u);
  const uint64_t counts[] = {17, 14, 14, 18, 17};
  const uint64_t sizes[] = {458, 398, 404, 492, 476};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(t.chunks[i].count, counts[i]);
    EXPECT_EQ(t.chunks[i].bytes, sizes[i]);
  }
  EXPECT_EQ(t.chunks.front().start, 1717u);
  // The last chunk ends where the table begins, and pointsCovered is the sum of all 65 counts.
  EXPECT_EQ(t.chunks.back().start + t.chunks.back().bytes, 31408u);
  EXPECT_EQ(t.chunksEnd, 31408u);
  EXPECT_EQ(t.pointsCovered, 1065u);
}

TEST(ChunkTable, gives_a_fixed_size_table_its_points_from_the_point_count) {
  const auto bytes = laztest::readFile(laztest::fixturePath("simple.laz"));
  const ChunkTable t = tableOf(bytes);
  ASSERT_EQ(t.problem, "");
  ASSERT_EQ(t.chunks.size(), 1u);
  EXPECT_EQ(t.chunks[0].start, 341u);
  EXPECT_EQ(t.chunks[0].bytes, 18203u - 341u);
  // The single fixed-size chunk takes all 1065 points from the header's point count.
  EXPECT_EQ(t.chunks[0].count, 1065u);
}

TEST(ChunkTable, finds_the_table_through_the_last_eight_bytes_when_the_pointer_is_minus_one) {
  auto bytes = laztest::readFile(laztest::fixturePath("simple.laz"));
  const int64_t position = 18203;
  // A pointer of -1 sends the reader to the file's last eight bytes, which are appended here
  // holding the real position.
  putI64(bytes, 333, -1);
  bytes.resize(bytes.size() + 8);
  putI64(bytes, bytes.size() - 8, position);
  const ChunkTable t = tableOf(bytes);
  ASSERT_EQ(t.problem, "");
  ASSERT_EQ(t.chunks.size(), 1u);
  EXPECT_EQ(t.chunksEnd, 18203u);
}

TEST(ChunkTable, an_empty_file_has_an_empty_table) {
  const auto bytes = laztest::readFile(laztest::fixturePath("no-points-1.3.laz"));
  const ChunkTable t = tableOf(bytes);
  EXPECT_EQ(t.problem, "");
  EXPECT_TRUE(t.chunks.empty());
}

struct BadTable {
  const char* name;
  int64_t pointer;           // written at the point data offset; 0 keeps it
  size_t cutTo;              // file length; 0 keeps it
  std::vector<uint8_t> tableBytes;  // written at the table position
  const char* problem;
};

std::ostream& operator<<(std::ostream& os, const BadTable& c) { return os << c.name; }

class UnusableChunkTable : public ::testing::TestWithParam<BadTable> {};

TEST_P(UnusableChunkTable, says_why_it_cannot_be_used) {
  const BadTable& c = GetParam();
  auto bytes = laztest::readFile(laztest::fixturePath("simple.laz"));
  const size_t tablePosition = 18203;
  if (c.pointer != 0) putI64(bytes, 333, c.pointer);
  // The table bytes overwrite the start of the table at 18203 in place.
  for (size_t i = 0; i < c.tableBytes.size(); ++i) bytes[tablePosition + i] = c.tableBytes[i];
  if (c.cutTo != 0) bytes.resize(c.cutTo);
  const ChunkTable t = tableOf(bytes);
  EXPECT_NE(t.problem.find(c.problem), std::string::npos) << t.problem;
  EXPECT_TRUE(t.chunks.empty());
}

// A pointer equal to the point data offset means no table was written. The table starts with a u32
// version and a u32 chunk count, so the garbled entries follow a count of one, and cutting the
// file 9 bytes past 18203 leaves only one entry byte.
INSTANTIATE_TEST_SUITE_P(
    Damage, UnusableChunkTable,
    ::testing::Values(BadTable{"never_written", 333, 0, {}, "no chunk table was written"},
                      BadTable{"past_the_end", 1 << 20, 0, {}, "lies outside the file"},
                      BadTable{"cut_off", 0, 18000, {}, "lies outside the file"},
                      BadTable{"wrong_version", 0, 0, {1, 0, 0, 0}, "version 1"},
                      BadTable{"no_chunks", 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, "lists no chunks"},
                      BadTable{"entries_garbled", 0, 0, {0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
                               "does not fit before the table"},
                      BadTable{"entries_cut", 0, 18203 + 9, {}, "cut short"}),
    [](const ::testing::TestParamInfo<BadTable>& info) { return std::string(info.param.name); });

}  // namespace
