// Which point count is in effect, and how reading ends when the file holds
// fewer points than it declares.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "LasFormat.h"
#include "LasSampleWriter.h"
#include "LasTestSupport.h"
#include "LittleEndian.h"
#include "SampleShapes.h"

namespace las::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Always writes "points.las" in the given directory, so a second call there replaces the first
// file; points come from a 10 by 10 by 100 grid.
std::string writeFile(const ScratchDir& dir, uint8_t minor, uint8_t format, uint64_t count) {
  vxsample::LasSampleOptions o;
  o.versionMinor = minor;
  o.pointFormat = format;
  const std::string path = dir.file("points.las");
  vxsample::writeLasSample(path, o, count, vxsample::gridGenerator(o, 10, 10, 100, {}, 1.0));
  return path;
}

// Reads, changes and rewrites the whole file in place.
void patch(const std::string& path, const std::function<void(Bytes&)>& change) {
  Bytes bytes = readBytes(path);
  change(bytes);
  writeBytes(path, bytes);
}

TEST(PointCount, las_1_4_uses_the_64_bit_count_when_the_legacy_count_is_zero) {
  ScratchDir dir;
  const std::string path = writeFile(dir, 4, 6, 5);
  const Bytes bytes = readBytes(path);
  // The writer leaves the 32-bit count at zero here, so only the 64-bit count can supply 5.
  ASSERT_EQ(readU32(&bytes[hdr::kLegacyPointCount]), 0u);
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  EXPECT_EQ(r.reader.pointCount(), 5);
  EXPECT_EQ(r.readAll(), 5);
}

TEST(PointCount, las_1_4_falls_back_to_the_legacy_count_when_the_64_bit_count_is_zero) {
  ScratchDir dir;
  const std::string path = writeFile(dir, 4, 1, 5);
  // Five records stay in the file, but with the 64-bit count zeroed the legacy 4 applies; the
  // fifth record is not delivered and nothing reports it.
  patch(path, [](Bytes& b) {
    writeU64(&b[hdr::kPointCount], 0);
    writeU32(&b[hdr::kLegacyPointCount], 4);
  });
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  EXPECT_EQ(r.reader.pointCount(), 4);
  EXPECT_EQ(r.readAll(), 4);
  EXPECT_TRUE(r.lines.empty());
}

TEST(PointCount, las_1_4_prefers_the_64_bit_count_when_both_are_set) {
  ScratchDir dir;
  const std::string path = writeFile(dir, 4, 1, 5);
  // Legacy 2 against 64-bit 5: the 64-bit count must win.
  patch(path, [](Bytes& b) { writeU32(&b[hdr::kLegacyPointCount], 2); });
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  EXPECT_EQ(r.reader.pointCount(), 5);
}

TEST(PointCount, count_above_32_bits_is_kept_and_reading_stops_at_the_end_of_the_file) {
  ScratchDir dir;
  const std::string path = writeFile(dir, 4, 6, 5);
  // 2^32 + 5 = 4294967301 does not fit the legacy field; it must be kept whole and appear
  // unchanged in the end-of-file line.
  const uint64_t declared = (1ull << 32) + 5;
  patch(path, [&](Bytes& b) { writeU64(&b[hdr::kPointCount], declared); });
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  EXPECT_EQ(r.reader.pointCount(), static_cast<int64_t>(declared));
  // Only the five written records exist, so reading ends after them with one line.
  EXPECT_EQ(r.readAll(), 5);
  EXPECT_THAT(r.lines, ::testing::ElementsAre(path + ": end of file after 5 of 4294967301 points"));
}

TEST(PointCount, older_header_ignores_bytes_where_1_4_keeps_its_count) {
  ScratchDir dir;
  vxsample::LasSampleOptions o;
  o.userBytes = Bytes(200, 0xFF);  // lies where a 1.4 header has its 64-bit count
  const std::string path = dir.file("user_bytes.las");
  vxsample::writeLasSample(path, o, {{1, 1, 1}, {2, 2, 2}});
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  // Those bytes are ignored for this header, so the count stays at the two points written.
  EXPECT_EQ(r.reader.pointCount(), 2);
  EXPECT_EQ(r.readAll(), 2);
  // After both reads point() still holds the last point, whose X is 2.
  EXPECT_EQ(r.reader.point().X, 2);
}

TEST(PointCount, file_declaring_no_points_opens_and_reads_none) {
  ScratchDir dir;
  const std::string path = writeFile(dir, 2, 3, 0);
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  EXPECT_EQ(r.reader.pointCount(), 0);
  // A zero count is a clean end: no read succeeds and no line is reported.
  EXPECT_FALSE(r.reader.readPoint());
  EXPECT_TRUE(r.lines.empty());
}

TEST(PointCount, records_beyond_the_declared_count_are_not_delivered) {
  ScratchDir dir;
  const std::string path = writeFile(dir, 2, 3, 10);
  // Ten records are present but the count says 3; the other seven are ignored without a line.
  patch(path, [](Bytes& b) { writeU32(&b[hdr::kLegacyPointCount], 3); });
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  EXPECT_EQ(r.readAll(), 3);
  EXPECT_TRUE(r.lines.empty());
}

// How many bytes to cut from the end of a ten-point file, and how many whole records that leaves.
struct ShortFile {
  const char* name;
  uint64_t bytesCut;
  int64_t wholePoints;
};

void PrintTo(const ShortFile& c, std::ostream* os) { *os << c.name; }

class ShortPointData : public ::testing::TestWithParam<ShortFile> {};

TEST_P(ShortPointData, delivers_every_whole_point_then_reports_one_end_of_file_line) {
  ScratchDir dir;
  const std::string path = writeFile(dir, 2, 3, 10);
  // Cutting after the write leaves the header count at 10.
  patch(path, [](Bytes& b) { b.resize(b.size() - GetParam().bytesCut); });
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  EXPECT_EQ(r.reader.pointCount(), 10);
  EXPECT_EQ(r.readAll(), GetParam().wholePoints);
  const std::string line =
      path + ": end of file after " + std::to_string(GetParam().wholePoints) + " of 10 points";
  EXPECT_THAT(r.lines, ::testing::ElementsAre(line));
  EXPECT_EQ(r.reader.lastError(), line);
  EXPECT_FALSE(r.reader.readPoint());
  EXPECT_EQ(r.lines.size(), 1u);
}

// With 34-byte records the ten points fill 340 bytes: cutting 1 leaves 339, 9 whole records; 34
// leaves 306, 9; 51 leaves 289, 8 since 8 × 34 = 272; 340 leaves none.
INSTANTIATE_TEST_SUITE_P(Las, ShortPointData,
                         ::testing::Values(ShortFile{"one_byte_short", 1, 9},
                                           ShortFile{"one_record_short", 34, 9},
                                           ShortFile{"record_and_a_half_short", 51, 8},
                                           ShortFile{"all_records_missing", 340, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Records that follow the points (the EVLRs of LAS 1.4, the internal waveform data of LAS 1.3) are
// no points: a count that reaches into them stops where they begin, each real point delivered as
// the honest file delivers it.
struct CountIntoRecordsAfter {
  // The fixture to copy and the count patched into the copy.
  const char* fixture;
  uint64_t declared;
};

void PrintTo(const CountIntoRecordsAfter& c, std::ostream* os) { *os << c.fixture << " declaring " << c.declared; }

class PointsBeforeExtendedRecords : public ::testing::TestWithParam<CountIntoRecordsAfter> {};

// Collects every delivered point until readPoint returns false.
std::vector<LasPoint> readEveryPoint(CollectingReader& r) {
  std::vector<LasPoint> points;
  while (r.reader.readPoint()) points.push_back(r.reader.point());
  return points;
}

TEST_P(PointsBeforeExtendedRecords, end_where_the_extended_records_begin) {
  const CountIntoRecordsAfter& c = GetParam();
  // The unpatched fixture is read first; its points and its empty line list are what the patched
  // copy must reproduce.
  CollectingReader honest;
  ASSERT_TRUE(honest.reader.open(fixturePath(c.fixture).c_str()));
  const std::vector<LasPoint> expected = readEveryPoint(honest);
  ASSERT_TRUE(honest.lines.empty());

  ScratchDir dir;
  const std::string path = dir.file(c.fixture);
  writeBytes(path, readBytes(fixturePath(c.fixture)));
  patch(path, [&](Bytes& b) {
    // 1.4 files take the count in the 64-bit field; older versions in the 32-bit legacy field,
    // which 4000000000 still fits.
    if (b[hdr::kVersionMinor] >= 4)
      writeU64(&b[hdr::kPointCount], c.declared);
    else
      writeU32(&b[hdr::kLegacyPointCount], static_cast<uint32_t>(c.declared));
  });
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  EXPECT_EQ(r.reader.pointCount(), static_cast<int64_t>(c.declared));
  // The reader must stop where the trailing records begin, not at the end of the file, so it can
  // hold exactly the honest number of points.
  EXPECT_EQ(r.reader.pointsTheFileCanHold(), expected.size());
  const std::vector<LasPoint> got = readEveryPoint(r);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(got[i].X == expected[i].X && got[i].Y == expected[i].Y && got[i].Z == expected[i].Z &&
                got[i].intensity == expected[i].intensity)
        << "point " << i;
  }
  // The wording "end of the point data" differs from the "end of file" line of a file that is
  // simply cut.
  EXPECT_THAT(r.lines, ::testing::ElementsAre(path + ": end of the point data after " +
                                              std::to_string(expected.size()) + " of " +
                                              std::to_string(c.declared) + " points"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PointsBeforeExtendedRecords,
                         ::testing::Values(CountIntoRecordsAfter{"1_4_w_evlr.las", 1001},
                                           CountIntoRecordsAfter{"1_4_w_evlr.las", 1002},
                                           CountIntoRecordsAfter{"1_4_w_evlr.las", 10000},
                                           CountIntoRecordsAfter{"simple1_3.las", 1000},
                                           CountIntoRecordsAfter{"simple1_3.las", 1001},
                                           CountIntoRecordsAfter{"simple1_3.las", 4000000000u}));

// An EVLR start that finds no whole EVLR marks nothing: the records up to the end of the file count.
TEST(PointsBeforeExtendedRecords, a_damaged_evlr_start_does_not_cut_the_points) {
  ScratchDir dir;
  const std::string path = writeFile(dir, 4, 6, 10);
  patch(path, [](Bytes& b) {
    writeU64(&b[hdr::kFirstEvlrStart], b.size() - 30);  // inside the last record, too short for an EVLR
    writeU32(&b[hdr::kNumberOfEvlrs], 1);
  });
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  // With no whole EVLR at that start, all ten records count as points.
  EXPECT_EQ(r.reader.pointsTheFileCanHold(), 10u);
  EXPECT_EQ(r.readAll(), 10);
}

// A file that becomes shorter while it is read is no file cut short: the reader says so and
// readFailed() tells the caller that the points it has come from a file that changed.
TEST(ShrinkingLas, stops_with_the_reason_when_the_file_shrinks_under_the_reader) {
  ScratchDir dir;
  const std::string path = writeFile(dir, 2, 3, 10);
  const size_t recordLength = 34;
  // With 34-byte records, the point data starts ten records before the end of the file.
  const uint64_t dataOffset = readBytes(path).size() - 10 * recordLength;
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str(), 2 * recordLength));  // two records a read
  ASSERT_TRUE(r.reader.readPoint());
  ASSERT_TRUE(r.reader.readPoint());
  // Cuts the file to five records after two points have been read.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(dataOffset + 5 * recordLength)), 0);
  EXPECT_EQ(r.readAll(), 4);
  // readFailed separates a file that changed while being read from one that was short from the
  // start.
  EXPECT_TRUE(r.reader.readFailed());
  // The line gives both sizes: the data offset plus 170 bytes now and plus 340 at open time.
  EXPECT_THAT(r.lines, ::testing::ElementsAre(path + ": the file became shorter while it was read (it is now " +
                                              std::to_string(dataOffset + 5 * recordLength) + " bytes long, " +
                                              std::to_string(dataOffset + 10 * recordLength) + " when it was opened)"));
}

TEST(ShrinkingLas, a_file_short_before_opening_is_no_read_failure) {
  ScratchDir dir;
  const std::string path = writeFile(dir, 2, 3, 10);
  // The cut happens before open, so the ninth record is an ordinary end and readFailed stays
  // false.
  patch(path, [](Bytes& b) { b.resize(b.size() - 34); });
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str(), 2 * 34));
  EXPECT_EQ(r.readAll(), 9);
  EXPECT_FALSE(r.reader.readFailed());
}

class ReadBuffer : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ReadBuffer, any_buffer_size_delivers_every_point_in_order) {
  ScratchDir dir;
  vxsample::LasSampleOptions o;
  // 7 × 11 × 13 = 1001 points; the generator returns the expected point for any index.
  const auto grid = vxsample::gridGenerator(o, 7, 11, 13, {-5, 3, 0.5}, 0.25);
  const uint64_t count = 7 * 11 * 13;
  const std::string path = dir.file("grid.las");
  vxsample::writeLasSample(path, o, count, grid);

  CollectingReader r;
  // Every size passed to open must give the same points, in the same order, with no line.
  ASSERT_TRUE(r.reader.open(path.c_str(), GetParam()));
  for (uint64_t i = 0; i < count; ++i) {
    ASSERT_TRUE(r.reader.readPoint()) << "point " << i;
    const vxsample::SamplePoint want = grid(i);
    const LasPoint& got = r.reader.point();
    ASSERT_EQ(got.X, want.X) << "point " << i;
    ASSERT_EQ(got.Y, want.Y) << "point " << i;
    ASSERT_EQ(got.Z, want.Z) << "point " << i;
    ASSERT_EQ(got.intensity, want.intensity) << "point " << i;
    // Of the colour only the third channel is compared.
    ASSERT_EQ(got.rgb[2], want.rgb[2]) << "point " << i;
  }
  EXPECT_FALSE(r.reader.readPoint());
  EXPECT_TRUE(r.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Las, ReadBuffer, ::testing::Values(0u, 1u, 33u, 34u, 35u, 1000u, 262144u));

TEST(ReaderLifecycle, reopening_starts_over_with_the_new_file) {
  ScratchDir dir;
  const std::string first = writeFile(dir, 2, 3, 10);
  const std::string second = dir.file("second.las");
  vxsample::writeLasSample(second, {}, {{9, 9, 9}});

  CollectingReader r;
  ASSERT_TRUE(r.reader.open(first.c_str()));
  ASSERT_TRUE(r.reader.readPoint());
  ASSERT_TRUE(r.reader.readPoint());
  // Opening another file without close must start over: pointsRead back to 0 and the count taken
  // from the new header.
  ASSERT_TRUE(r.reader.open(second.c_str()));
  EXPECT_EQ(r.reader.pointsRead(), 0);
  EXPECT_EQ(r.reader.pointCount(), 1);
  ASSERT_TRUE(r.reader.readPoint());
  EXPECT_EQ(r.reader.point().X, 9);
  EXPECT_FALSE(r.reader.readPoint());
}

TEST(ReaderLifecycle, close_ends_reading_and_keeps_the_count_read) {
  ScratchDir dir;
  const std::string path = writeFile(dir, 2, 3, 10);
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  ASSERT_TRUE(r.reader.readPoint());
  // close stops further reads but keeps pointsRead at 1 and reports nothing.
  r.reader.close();
  EXPECT_FALSE(r.reader.readPoint());
  EXPECT_EQ(r.reader.pointsRead(), 1);
  EXPECT_TRUE(r.lines.empty());
}

TEST(ReaderLifecycle, reading_without_an_open_file_delivers_nothing) {
  // A reader that was never opened reports zero counts and refuses reads.
  LASreaderLAS reader;
  EXPECT_FALSE(reader.readPoint());
  EXPECT_EQ(reader.pointsRead(), 0);
  EXPECT_EQ(reader.pointCount(), 0);
}

}  // namespace
}  // namespace las::test
