// The layered decoder against real files: every point of each layered fixture against its
// reference dump, the LAS 1.4 file against its uncompressed twin, and the fields the dumps do
// not show against the min/max of the fixture reports.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "layered_test_files.h"

namespace {

using layered_test::DumpPoint;
using layered_test::LasFile;
using layered_test::u16;
using layered_test::u32;
using layered_test::u64;

constexpr size_t kRgbOffset = 30;  // right after POINT14 in formats 7, 8 and 10

struct DumpCase {
  const char* file;
  bool hasRgb;
};

class LayeredFixtureDump : public ::testing::TestWithParam<DumpCase> {};

TEST_P(LayeredFixtureDump, decodes_every_point_like_the_reference_dump) {
  const DumpCase& c = GetParam();
  const LasFile f = layered_test::loadLasFile(c.file);
  const std::vector<uint8_t> records = layered_test::decodeLayeredChunks(f);
  const std::vector<DumpPoint> dump = layered_test::readDump(c.file);
  ASSERT_FALSE(dump.empty());
  for (const DumpPoint& p : dump) {
    ASSERT_LT(p.index, f.pointCount);
    const uint8_t* r = records.data() + p.index * f.recordLength;
    SCOPED_TRACE("point " + std::to_string(p.index));
    ASSERT_EQ(static_cast<int32_t>(u32(r)), p.x);
    ASSERT_EQ(static_cast<int32_t>(u32(r + 4)), p.y);
    ASSERT_EQ(static_cast<int32_t>(u32(r + 8)), p.z);
    ASSERT_EQ(u16(r + 12), p.intensity);
    const uint32_t red = c.hasRgb ? u16(r + kRgbOffset) : 0;
    const uint32_t green = c.hasRgb ? u16(r + kRgbOffset + 2) : 0;
    const uint32_t blue = c.hasRgb ? u16(r + kRgbOffset + 4) : 0;
    ASSERT_EQ(red, p.red);
    ASSERT_EQ(green, p.green);
    ASSERT_EQ(blue, p.blue);
  }
}

INSTANTIATE_TEST_SUITE_P(LayeredFixtures, LayeredFixtureDump,
                         ::testing::Values(DumpCase{"1_4_w_evlr.laz", false}, DumpCase{"1.2-with-color.copc.laz", true},
                                           DumpCase{"append-bug.laz", true}, DumpCase{"fullwave.laz", true}),
                         [](const ::testing::TestParamInfo<DumpCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(LayeredFixtureTwin, point14_file_matches_its_uncompressed_twin_record_for_record) {
  const LasFile laz = layered_test::loadLasFile("1_4_w_evlr.laz");
  const LasFile las = layered_test::loadLasFile("1_4_w_evlr.las");
  ASSERT_EQ(laz.pointCount, las.pointCount);
  ASSERT_EQ(laz.recordLength, las.recordLength);
  const std::vector<uint8_t> records = layered_test::decodeLayeredChunks(laz);
  for (uint64_t i = 0; i < las.pointCount; ++i) {
    const uint8_t* expected = las.bytes.data() + las.pointDataOffset + i * las.recordLength;
    ASSERT_EQ(0, std::memcmp(records.data() + i * laz.recordLength, expected, las.recordLength)) << "record " << i;
  }
}

// Decoding in small batches must continue exactly where the previous call stopped.
TEST(LayeredFixtureTwin, decodes_the_same_records_in_batches_of_any_size) {
  const LasFile f = layered_test::loadLasFile("append-bug.laz");
  const std::vector<uint8_t> whole = layered_test::decodeLayeredChunks(f);
  for (uint64_t batch : {1u, 2u, 997u}) {
    EXPECT_EQ(whole, layered_test::decodeLayeredChunks(f, batch)) << "batch " << batch;
  }
}

// ---- fields the dumps do not show, against the fixture reports' min/max ----

double f32At(const uint8_t* p) {
  const uint32_t bits = u32(p);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double f64At(const uint8_t* p) {
  const uint64_t bits = u64(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

struct FieldRange {
  const char* file;
  const char* field;
  std::function<double(const uint8_t*)> value;
  double min;
  double max;
  double tolerance;
};

std::ostream& operator<<(std::ostream& os, const FieldRange& r) { return os << r.file << " " << r.field; }

class LayeredFieldRange : public ::testing::TestWithParam<FieldRange> {};

TEST_P(LayeredFieldRange, decoded_field_spans_the_reported_range) {
  const FieldRange& r = GetParam();
  const LasFile f = layered_test::loadLasFile(r.file);
  const std::vector<uint8_t> records = layered_test::decodeLayeredChunks(f);
  double lo = INFINITY;
  double hi = -INFINITY;
  for (uint64_t i = 0; i < f.pointCount; ++i) {
    const double v = r.value(records.data() + i * f.recordLength);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_NEAR(lo, r.min, r.tolerance);
  EXPECT_NEAR(hi, r.max, r.tolerance);
}

const auto kReturnNumber = [](const uint8_t* r) { return double(r[14] & 15); };
const auto kScanDirection = [](const uint8_t* r) { return double((r[15] >> 6) & 1); };
const auto kClassification = [](const uint8_t* r) { return double(r[16]); };
const auto kUserData = [](const uint8_t* r) { return double(r[17]); };
const auto kScanAngle = [](const uint8_t* r) { return static_cast<int16_t>(u16(r + 18)) * 0.006; };
const auto kPointSource = [](const uint8_t* r) { return double(u16(r + 20)); };
const auto kGpsTime = [](const uint8_t* r) { return f64At(r + 22); };
const auto kNir = [](const uint8_t* r) { return double(u16(r + 36)); };
// Format 10: the wave packet follows RGB and NIR.
constexpr size_t kWave = 38;

INSTANTIATE_TEST_SUITE_P(
    LayeredFixtures, LayeredFieldRange,
    ::testing::Values(
        FieldRange{"1.2-with-color.copc.laz", "classification", kClassification, 1, 2, 0},
        FieldRange{"1.2-with-color.copc.laz", "user data", kUserData, 117, 149, 0},
        FieldRange{"1.2-with-color.copc.laz", "point source", kPointSource, 7326, 7334, 0},
        FieldRange{"1.2-with-color.copc.laz", "scan angle", kScanAngle, -19.002, 18.0, 5e-4},
        FieldRange{"1.2-with-color.copc.laz", "GPS time", kGpsTime, 245370.417065, 249783.162158, 1e-6},
        FieldRange{"append-bug.laz", "return number", kReturnNumber, 1, 5, 0},
        FieldRange{"append-bug.laz", "scan direction", kScanDirection, 0, 1, 0},
        FieldRange{"append-bug.laz", "classification", kClassification, 1, 65, 0},
        FieldRange{"append-bug.laz", "point source", kPointSource, 712, 802, 0},
        FieldRange{"append-bug.laz", "scan angle", kScanAngle, -13.002, 15.0, 5e-4},
        FieldRange{"append-bug.laz", "GPS time", kGpsTime, 307609778.253410, 307644288.475730, 1e-6},
        FieldRange{"append-bug.laz", "NIR", kNir, 4608, 59904, 0},
        FieldRange{"append-bug.laz", "confidence extra byte", [](const uint8_t* r) { return double(r[40]); }, 0, 0, 0},
        FieldRange{"fullwave.laz", "return number", kReturnNumber, 1, 9, 0},
        FieldRange{"fullwave.laz", "user data", kUserData, 1, 1, 0},
        FieldRange{"fullwave.laz", "point source", kPointSource, 1003, 1003, 0},
        FieldRange{"fullwave.laz", "scan angle", kScanAngle, -13.782, 7.590, 5e-4},
        FieldRange{"fullwave.laz", "GPS time", kGpsTime, 417218.090871, 417219.079417, 1e-6},
        FieldRange{"fullwave.laz", "NIR", kNir, 0, 0, 0},
        FieldRange{"fullwave.laz", "wave packet index", [](const uint8_t* r) { return double(r[kWave]); }, 1, 1, 0},
        FieldRange{"fullwave.laz", "wave packet offset", [](const uint8_t* r) { return double(u64(r + kWave + 1)); },
                   60, 35387124, 0},
        FieldRange{"fullwave.laz", "wave packet size", [](const uint8_t* r) { return double(u32(r + kWave + 9)); },
                   4968, 4968, 0},
        FieldRange{"fullwave.laz", "return point location", [](const uint8_t* r) { return f32At(r + kWave + 13); },
                   473592, 581084, 1},
        FieldRange{"fullwave.laz", "x(t)", [](const uint8_t* r) { return f32At(r + kWave + 17); }, -3.61383e-05,
                   4.61123e-05, 1e-10},
        FieldRange{"fullwave.laz", "y(t)", [](const uint8_t* r) { return f32At(r + kWave + 21); }, -3.00835e-05,
                   3.85852e-05, 1e-10},
        FieldRange{"fullwave.laz", "z(t)", [](const uint8_t* r) { return f32At(r + kWave + 25); }, 0.000137857,
                   0.000145124, 1e-9}),
    [](const ::testing::TestParamInfo<FieldRange>& info) {
      std::string name = std::string(info.param.file) + "_" + info.param.field;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
