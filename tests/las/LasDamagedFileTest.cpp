// Damaged fixture files: what opens, what is delivered and what is reported.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LasTestSupport.h"

namespace las::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The header declares 1065 points but the file holds none; open still succeeds and the shortfall
// is found only on the first read.
TEST(DamagedLasFile, truncated_point_data_opens_and_reports_end_of_file_after_no_points) {
  const std::string path = fixturePath("1.2-no-points.las");
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str())) << r.reader.lastError();
  EXPECT_EQ(r.reader.pointCount(), 1065);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.readAll(), 0);
  // Reading to the end adds exactly one line, and that same line becomes lastError, unlike the
  // warning in the next test.
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], path + ": end of file after 0 of 1065 points");
  EXPECT_EQ(r.reader.lastError(), r.lines[0]);
}

// The header still declares 1069128089 VLRs, yet none is stored, and the only line is a warning;
// lastError stays empty so the open counts as clean.
TEST(DamagedLasFile, garbage_vlr_count_is_skipped_and_short_point_data_keeps_whole_points) {
  const std::string path = fixturePath("garbage_nVariableLength.las");
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str())) << r.reader.lastError();
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_THAT(r.lines[0], StartsWith(path + ": warning: "));
  EXPECT_THAT(r.lines[0], HasSubstr("0 of 1069128089 VLRs"));
  EXPECT_TRUE(r.reader.lastError().empty()) << "a warning is not an error";
  EXPECT_EQ(r.reader.header().numberOfVlrs, 1069128089u);
  EXPECT_TRUE(r.reader.header().vlrs.empty());

  EXPECT_EQ(r.reader.pointCount(), 719);
  // Of the 719 declared points only 718 whole records are present, so a trailing partial record is
  // never delivered and the count stops one short.
  EXPECT_EQ(r.readAll(), 718);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1], path + ": end of file after 718 of 719 points");
  // The last point delivered is still the one in point().
  EXPECT_EQ(r.reader.point().X, 358);
  // Once the end has been reported, further reads keep returning false and add no second line to
  // the sink.
  EXPECT_FALSE(r.reader.readPoint()) << "the end is reported once and stays";
  EXPECT_EQ(r.lines.size(), 2u);
}

TEST(DamagedLasFile, vlr_that_does_not_fit_is_skipped_with_a_warning) {
  const std::string path = fixturePath("bad_vlr_count.las");
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str())) << r.reader.lastError();
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_THAT(r.lines[0], StartsWith(path + ": warning: "));
  // The two VLRs that fit are kept with their ids and payloads, the third is dropped with a
  // warning, and the points after them still read without another line.
  EXPECT_THAT(r.lines[0], HasSubstr("2 of 3 VLRs"));
  ASSERT_EQ(r.reader.header().vlrs.size(), 2u);
  EXPECT_EQ(r.reader.header().vlrs[0].userId, "LASF_Projection");
  EXPECT_EQ(r.reader.header().vlrs[0].recordId, 34735);
  EXPECT_EQ(r.reader.header().vlrs[1].recordId, 34737);
  EXPECT_EQ(r.reader.header().vlrs[1].payload.size(), 30u);
  EXPECT_EQ(r.readAll(), 10);
  EXPECT_EQ(r.lines.size(), 1u);
  EXPECT_TRUE(r.reader.lastError().empty());
}

TEST(DamagedLazFile, decoder_failure_mid_file_keeps_the_points_read_so_far) {
  ScratchDir dir;
  const std::string path = dir.file("cut.laz");
  std::vector<uint8_t> bytes = readBytes(fixturePath("TO_core_last_zoom.laz"));
  bytes.resize(bytes.size() / 2);  // one pointwise stream, no chunk table: decodes until the cut
  writeBytes(path, bytes);

  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str())) << r.reader.lastError();
  ASSERT_TRUE(r.reader.readPoint());
  // The first point of the dump.
  EXPECT_EQ(r.reader.point().X, 63049995);
  const int64_t read = r.readAll();
  EXPECT_GT(read, 1000);
  // The cut stream must decode well past its first points yet stop before the declared total.
  EXPECT_LT(read, r.reader.pointCount());
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_THAT(r.lines[0], StartsWith(path + ": "));
  // rfind returns the last occurrence, so a result of 0 proves the path appears only at the start
  // of the line.
  EXPECT_EQ(r.lines[0].rfind(path), 0u) << "the file is named once: " << r.lines[0];
  EXPECT_FALSE(r.reader.readPoint());
  // The failed read after the decoder stops does not advance pointsRead.
  EXPECT_EQ(r.reader.pointsRead(), read);
  EXPECT_EQ(r.lines.size(), 1u);
}

// These are refused by the LAZ decoder, stub or not.
class BrokenLazFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(BrokenLazFixture, fails_to_open_with_the_file_named) {
  const std::string path = fixturePath(GetParam());
  CollectingReader r;
  EXPECT_FALSE(r.reader.open(path.c_str()));
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_THAT(r.lines[0], StartsWith(path + ": "));
  EXPECT_EQ(r.lines[0].rfind(path), 0u) << "the file is named once";
  // More than the "path: " prefix must follow, so the line carries a reason.
  EXPECT_GT(r.lines[0].size(), path.size() + 2);
  // A refused LAZ file leaves no point count and no readable point.
  EXPECT_EQ(r.reader.pointCount(), 0);
  EXPECT_FALSE(r.reader.readPoint());
}

INSTANTIATE_TEST_SUITE_P(Laz, BrokenLazFixture,
                         ::testing::Values("broken_coder.laz", "broken_compressor.laz",
                                           "broken_type.laz", "broken_version.laz"),
                         [](const auto& info) {
                           // Test names are the fixture names cut at the first dot, so
                           // "broken_coder.laz" becomes "broken_coder".
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace las::test
