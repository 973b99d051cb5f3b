// Point records of every format, every LAS version, extra bytes, VLRs and EVLRs,
// read back from files made by the sample writer or patched byte by byte.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "LasFormat.h"
#include "LasSampleWriter.h"
#include "LasTestSupport.h"
#include "LittleEndian.h"

namespace las::test {
namespace {

using vxsample::SamplePoint;

// Checks that the LAS reader returns X, Y, Z, intensity and colour for point formats 0 to 10 and
// LAS versions 1.0 to 1.4, using files the sample writer makes from four points holding 32-bit and
// 16-bit extremes. One parameterised suite takes each format's published record length and colour
// offset, rewrites the records by hand at those offsets and reads them back; the same suite also
// reads the writer's files unchanged, with and without five extra bytes per record.
// expectReadsBack is the shared check: the point count, each point in order, the running count, a
// failed read past the end and no message lines. Other tests check header fields of each version
// and that VLRs, user bytes and EVLRs stay apart from the points, including an EVLR cut short by
// truncating the file.
std::vector<SamplePoint> extremePoints() {
  return {
      {INT32_MIN, INT32_MAX, 0, 65535, {0xFFFF, 0x00FF, 0xFF00}},
      {INT32_MAX, INT32_MIN, -1, 0, {0, 1, 2}},
      {-123456, 987654, 42, 12345, {0x1234, 0x5678, 0x9ABC}},
      {7, -7, INT32_MIN, 1, {65535, 65535, 65535}},
  };
}

// The record layout as published for each format, written out independently
// of the reader's constants.
struct FormatLayout {
  uint8_t format;
  uint8_t minor;  // the oldest LAS version that defines it
  // Bytes per record without extra bytes; the first test asserts that the writer's header field
  // equals it before patching.
  uint16_t recordLength;
  uint16_t rgbOffset;  // 0: no colour
};

// gtest prints a parameter through this, so a failing case names its format and version instead of
// dumping raw bytes.
void PrintTo(const FormatLayout& l, std::ostream* os) {
  *os << "format " << int(l.format) << " of LAS 1." << int(l.minor);
}

// Each minor is the version the writer is asked for, so formats 6 to 10 are only exercised in LAS
// 1.4 files; those formats put colour at 30, while formats 2, 3 and 5 have their own offsets.
const FormatLayout kLayouts[] = {
    {0, 0, 20, 0},  {1, 0, 28, 0},  {2, 2, 26, 20}, {3, 2, 34, 28},  {4, 3, 57, 0},  {5, 3, 63, 28},
    {6, 4, 30, 0},  {7, 4, 36, 30}, {8, 4, 38, 30}, {9, 4, 59, 0},   {10, 4, 67, 30},
};

// Without colour the reader must report all three channels as zero, whatever the sample holds.
void expectSamePoint(const LasPoint& got, const SamplePoint& want, bool hasRgb, size_t index) {
  EXPECT_EQ(got.X, want.X) << "point " << index;
  EXPECT_EQ(got.Y, want.Y) << "point " << index;
  EXPECT_EQ(got.Z, want.Z) << "point " << index;
  EXPECT_EQ(got.intensity, want.intensity) << "point " << index;
  EXPECT_EQ(got.hasRgb, hasRgb);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(got.rgb[c], hasRgb ? want.rgb[c] : 0) << "colour " << c << " of point " << index;
}

// The buffer size goes to open unchanged; every caller here keeps the default.
void expectReadsBack(const std::string& path, const std::vector<SamplePoint>& points, bool hasRgb,
                     uint32_t bufferSize = 262144) {
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str(), bufferSize)) << r.reader.lastError();
  // ASSERT rather than EXPECT, because with a wrong count the loop below would read past the
  // points.
  ASSERT_EQ(r.reader.pointCount(), static_cast<int64_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    ASSERT_TRUE(r.reader.readPoint()) << "point " << i << ": " << r.reader.lastError();
    expectSamePoint(r.reader.point(), points[i], hasRgb, i);
    // pointsRead must rise by exactly one after each successful read.
    ASSERT_EQ(r.reader.pointsRead(), static_cast<int64_t>(i + 1));
  }
  // Once the last point has been read, one more read must fail.
  EXPECT_FALSE(r.reader.readPoint());
  // Any message line, warning or error, fails the check, and the first one is shown.
  EXPECT_TRUE(r.lines.empty()) << r.lines.front();
}

class PointFormat : public ::testing::TestWithParam<FormatLayout> {
 protected:
  // Only format and version come from the case; every other option keeps the writer's default.
  vxsample::LasSampleOptions options() const {
    vxsample::LasSampleOptions o;
    o.pointFormat = GetParam().format;
    o.versionMinor = GetParam().minor;
    return o;
  }
  ScratchDir dir_;
};

TEST_P(PointFormat, fields_are_read_at_the_published_offsets) {
  const FormatLayout& layout = GetParam();
  const std::string path = dir_.file("layout.las");
  const std::vector<SamplePoint> points = extremePoints();
  vxsample::writeLasSample(path, options(), points);

  // Rewrite every record by hand; filler everywhere else exposes a misplaced read.
  std::vector<uint8_t> bytes = readBytes(path);
  // A LAS header keeps the record length as a u16 at byte 105 and the offset to point data as a
  // u32 at byte 96.
  ASSERT_EQ(readU16(&bytes[105]), layout.recordLength);
  const uint32_t first = readU32(&bytes[96]);
  for (size_t i = 0; i < points.size(); ++i) {
    uint8_t* record = &bytes[first + i * layout.recordLength];
    std::fill_n(record, layout.recordLength, 0xA5);
    writeI32(record + 0, points[i].X);
    writeI32(record + 4, points[i].Y);
    writeI32(record + 8, points[i].Z);
    writeU16(record + 12, points[i].intensity);
    // Colour is three u16 channels in order from rgbOffset; for format 3 they land at bytes 28, 30
    // and 32.
    for (int c = 0; layout.rgbOffset != 0 && c < 3; ++c)
      writeU16(record + layout.rgbOffset + 2 * c, points[i].rgb[c]);
  }
  writeBytes(path, bytes);
  expectReadsBack(path, points, layout.rgbOffset != 0);
}

TEST_P(PointFormat, sample_writer_points_read_back) {
  const std::string path = dir_.file("roundtrip.las");
  const std::vector<SamplePoint> points = extremePoints();
  vxsample::writeLasSample(path, options(), points);
  expectReadsBack(path, points, GetParam().rgbOffset != 0);
}

TEST_P(PointFormat, extra_bytes_after_the_fields_are_stepped_over) {
  vxsample::LasSampleOptions o = options();
  // Five bytes per record after the published fields; describeExtraBytes makes the writer add the
  // descriptor VLR looked up below.
  o.extraBytes = 5;
  o.describeExtraBytes = true;
  const std::string path = dir_.file("extra.las");
  const std::vector<SamplePoint> points = extremePoints();
  vxsample::writeLasSample(path, o, points);

  expectReadsBack(path, points, GetParam().rgbOffset != 0);
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  // The header length includes the extra bytes, e.g. 28 + 5 = 33 for format 1.
  EXPECT_EQ(r.reader.header().recordLength, GetParam().recordLength + 5);
  EXPECT_EQ(r.reader.header().extraBytes, 5);
  EXPECT_NE(r.reader.header().findVlr(kSpecUserId, kExtraBytesRecordId), nullptr);
}

// std::to_string promotes the uint8_t, so names read format_0, format_1 and so on rather than raw
// characters.
INSTANTIATE_TEST_SUITE_P(Las, PointFormat, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return "format_" + std::to_string(info.param.format); });

struct VersionCase {
  uint8_t minor;
  // Bytes in the fixed header for this version, which is also where the points start when no VLRs
  // are written.
  uint16_t headerSize;
};

void PrintTo(const VersionCase& v, std::ostream* os) { *os << "LAS 1." << int(v.minor); }

class LasVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(LasVersion, header_of_each_version_is_read) {
  ScratchDir dir;
  vxsample::LasSampleOptions o;
  o.versionMinor = GetParam().minor;
  o.pointFormat = 1;
  // Only the X scale and Z offset change, so the Y scale stays at the writer's default of 0.01,
  // which is checked below.
  o.scale[0] = 0.5;
  o.offset[2] = -100.25;
  const std::string path = dir.file("version.las");
  vxsample::writeLasSample(path, o, extremePoints());

  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str())) << r.reader.lastError();
  const LasHeader& h = r.reader.header();
  EXPECT_EQ(h.versionMajor, 1);
  EXPECT_EQ(h.versionMinor, GetParam().minor);
  EXPECT_EQ(h.headerSize, GetParam().headerSize);
  EXPECT_EQ(h.pointDataOffset, GetParam().headerSize);
  EXPECT_EQ(h.xScaleFactor, 0.5);
  EXPECT_EQ(h.yScaleFactor, 0.01);
  EXPECT_EQ(h.zOffset, -100.25);
  // The bounds come from the extreme points: the smallest X is INT32_MIN scaled by 0.5, the
  // largest Y is INT32_MAX scaled by 0.01, with the X and Y offsets left unset.
  EXPECT_EQ(h.minX, INT32_MIN * 0.5);
  EXPECT_EQ(h.maxY, INT32_MAX * 0.01);
  EXPECT_EQ(r.reader.pointCount(), 4);
  EXPECT_EQ(r.readAll(), 4);
  EXPECT_TRUE(r.lines.empty());
}

// Versions 1.0 to 1.2 share a 227-byte header, 1.3 has 235 bytes and 1.4 has 375.
INSTANTIATE_TEST_SUITE_P(Las, LasVersion,
                         ::testing::Values(VersionCase{0, 227}, VersionCase{1, 227}, VersionCase{2, 227},
                                           VersionCase{3, 235}, VersionCase{4, 375}),
                         [](const auto& info) { return "1_" + std::to_string(info.param.minor); });

TEST(LasRecords, vlrs_user_bytes_and_evlrs_are_kept_apart_from_the_points) {
  ScratchDir dir;
  vxsample::LasSampleOptions o;
  o.versionMinor = 4;
  o.pointFormat = 7;
  o.vlrs.push_back({"first", 1, "one", {1, 2, 3}});
  // The user ID fills all sixteen characters of its field, the record ID is the u16 maximum, and
  // there is no description or payload.
  o.vlrs.push_back({"a sixteen-char u", 65535, "", {}});
  // Two bytes between the last VLR and the points that belong to no record.
  o.userBytes = {0xEE, 0xEE};
  o.evlrs.push_back({"after points", 77, "evlr", std::vector<uint8_t>(100, 0xCC)});
  const std::string path = dir.file("records.las");
  vxsample::writeLasSample(path, o, extremePoints());

  expectReadsBack(path, extremePoints(), true);
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  const LasHeader& h = r.reader.header();
  ASSERT_EQ(h.vlrs.size(), 2u);
  EXPECT_EQ(h.vlrs[0].userId, "first");
  EXPECT_EQ(h.vlrs[0].recordId, 1);
  EXPECT_EQ(h.vlrs[0].description, "one");
  EXPECT_THAT(h.vlrs[0].payload, ::testing::ElementsAre(1, 2, 3));
  EXPECT_EQ(h.vlrs[1].userId, "a sixteen-char u");
  EXPECT_EQ(h.vlrs[1].recordId, 65535);
  EXPECT_TRUE(h.vlrs[1].payload.empty());
  // Each VLR header is 54 bytes: 375 + 54 + 3 payload + 54 + 0 payload + 2 user bytes = 488.
  EXPECT_EQ(h.pointDataOffset, 375u + 54 + 3 + 54 + 2);
  ASSERT_EQ(h.evlrs.size(), 1u);
  EXPECT_EQ(h.evlrs[0].userId, "after points");
  EXPECT_EQ(h.evlrs[0].recordId, 77);
  // Four format 7 records of 36 bytes, then the 60-byte EVLR header: 488 + 144 + 60 = 692.
  EXPECT_EQ(h.evlrs[0].payloadOffset, h.pointDataOffset + 4u * 36 + 60);
  EXPECT_EQ(h.evlrs[0].payloadLength, 100u);
}

TEST(LasRecords, evlr_beyond_the_end_of_the_file_is_skipped_with_a_warning) {
  ScratchDir dir;
  vxsample::LasSampleOptions o;
  o.versionMinor = 4;
  o.pointFormat = 6;
  o.evlrs.push_back({"cut", 1, "", std::vector<uint8_t>(100, 0)});
  const std::string path = dir.file("cut_evlr.las");
  vxsample::writeLasSample(path, o, extremePoints());
  std::vector<uint8_t> bytes = readBytes(path);
  // Drops the last 50 of the EVLR's 100 payload bytes, so the record reaches past the end of the
  // file.
  bytes.resize(bytes.size() - 50);
  writeBytes(path, bytes);

  CollectingReader r;
  ASSERT_TRUE(r.reader.open(path.c_str()));
  // Opening gives exactly one warning and no error.
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_THAT(r.lines[0], ::testing::StartsWith(path + ": warning: EVLR 1 of 1"));
  EXPECT_TRUE(r.reader.header().evlrs.empty());
  // The points are untouched, and reading them adds no further lines.
  EXPECT_EQ(r.readAll(), 4);
  EXPECT_EQ(r.lines.size(), 1u);
}

}  // namespace
}  // namespace las::test
