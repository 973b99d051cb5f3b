// The layered decoder against real files: every point of each layered fixture against its
// reference dump, the LAS 1.4 file against its uncompressed twin, and the fields the dumps do
// not show against the min/max of the fixture reports.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LazTestFiles.h"
#include "layered_test_files.h"

namespace {

using layered_test::LasFile;
using layered_test::u16;
using layered_test::u32;
using layered_test::u64;

// Decodes the whole fixture through the chunk-table reader with the given thread count; a reader
// error is recorded as a failure, but the result is still returned so that the caller's count
// check stops the test.
laztest::Decoded decodeWithReader(const std::string& file, unsigned threads) {
  laztest::Decoded d = laztest::decodeFile(laztest::fixturePath(file), threads);
  if (!d.error.empty()) ADD_FAILURE() << file << ": " << d.error;
  return d;
}

struct DumpCase {
  const char* file;
  unsigned threads;
};

// Lets gtest print a case as its file and thread count in failure messages.
std::ostream& operator<<(std::ostream& os, const DumpCase& c) { return os << c.file << " threads " << c.threads; }

class LayeredFixtureDump : public ::testing::TestWithParam<DumpCase> {};

TEST_P(LayeredFixtureDump, decodes_every_point_like_the_reference_dump) {
  const DumpCase& c = GetParam();
  const LasFile f = layered_test::loadLasFile(c.file);
  const laztest::Decoded d = decodeWithReader(c.file, c.threads);
  // The reader must give exactly the header's point count before any dump point is looked up.
  ASSERT_EQ(d.count, f.pointCount);
  const std::vector<laztest::DumpPoint> dump = laztest::readDump(laztest::fixturePath(c.file) + ".txt");
  ASSERT_FALSE(dump.empty());
  for (const laztest::DumpPoint& p : dump) {
    // Each dump index is checked against the decoded count first, so the record address below
    // stays inside d.records.
    ASSERT_LT(p.index, d.count);
    const laztest::DumpPoint got = laztest::fieldsOf(d.records.data() + p.index * f.recordLength, f.pointFormat, p.index);
    SCOPED_TRACE("point " + std::to_string(p.index));
    // ASSERT stops at the first field that differs, so one bad point yields one message rather
    // than one per later point.
    ASSERT_EQ(got.x, p.x);
    ASSERT_EQ(got.y, p.y);
    ASSERT_EQ(got.z, p.z);
    ASSERT_EQ(got.intensity, p.intensity);
    ASSERT_EQ(got.red, p.red);
    ASSERT_EQ(got.green, p.green);
    ASSERT_EQ(got.blue, p.blue);
  }
}

// Turns text into a gtest parameter name, which allows only letters, digits and underscores:
// "1.2-with-color.copc.laz" becomes "1_2_with_color_copc_laz".
std::string caseName(std::string name) {
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

// Two files also run with threads 0; the _threads suffix keeps the two names of each file
// distinct, as gtest requires.
INSTANTIATE_TEST_SUITE_P(LayeredFixtures, LayeredFixtureDump,
                         ::testing::Values(DumpCase{"1_4_w_evlr.laz", 1}, DumpCase{"1.2-with-color.copc.laz", 1},
                                           DumpCase{"1.2-with-color.copc.laz", 0}, DumpCase{"append-bug.laz", 1},
                                           DumpCase{"fullwave.laz", 1}, DumpCase{"fullwave.laz", 0}),
                         [](const ::testing::TestParamInfo<DumpCase>& info) {
                           return caseName(info.param.file) + "_threads" + std::to_string(info.param.threads);
                         });

TEST(LayeredFixtureTwin, point14_file_matches_its_uncompressed_twin_record_for_record) {
  const LasFile las = layered_test::loadLasFile("1_4_w_evlr.las");
  const laztest::Decoded d = decodeWithReader("1_4_w_evlr.laz", 1);
  ASSERT_EQ(d.count, las.pointCount);
  for (uint64_t i = 0; i < las.pointCount; ++i) {
    // The twin's point records start at its point data offset, and each decoded record must equal
    // its counterpart byte for byte over the twin's record length.
    const uint8_t* expected = las.bytes.data() + las.pointDataOffset + i * las.recordLength;
    ASSERT_EQ(0, std::memcmp(d.records.data() + i * las.recordLength, expected, las.recordLength)) << "record " << i;
  }
}

// Walking the chunks by their own point counts and ends, in batches of any size, must give
// what the reader gives with its chunk table.
TEST(LayeredChunkWalk, decodes_chunks_back_to_back_in_batches_of_any_size) {
  for (const char* file : {"1.2-with-color.copc.laz", "append-bug.laz"}) {
    const LasFile f = layered_test::loadLasFile(file);
    const laztest::Decoded d = decodeWithReader(file, 1);
    // decodeLayeredChunks asks for min(batch, points left) per call, so 1 and 2 force many small
    // calls, 997 ends batches at varied places within chunks, and 1000000 decodes any chunk of at
    // most that many points in one call.
    for (uint64_t batch : {1u, 2u, 997u, 1000000u}) {
      EXPECT_EQ(d.records, layered_test::decodeLayeredChunks(f, batch)) << file << " in batches of " << batch;
    }
  }
}

// ---- fields the dumps do not show, against the fixture reports' min/max ----

double f32At(const uint8_t* p) {
  // Rebuilds the little-endian bit pattern and copies it into a float, which reads the bits
  // without breaking aliasing rules; the float widens to double exactly.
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

// Names the case by file and field in gtest's failure messages.
std::ostream& operator<<(std::ostream& os, const FieldRange& r) { return os << r.file << " " << r.field; }

class LayeredFieldRange : public ::testing::TestWithParam<FieldRange> {};

TEST_P(LayeredFieldRange, decoded_field_spans_the_reported_range) {
  const FieldRange& r = GetParam();
  const LasFile f = layered_test::loadLasFile(r.file);
  const std::vector<uint8_t> records = decodeWithReader(r.file, 1).records;
  // Guards the loop below, which would otherwise read past a short or failed decode.
  ASSERT_EQ(records.size(), f.pointCount * f.recordLength);
  // Starting at plus and minus infinity lets the first point set both bounds; with no points they
  // stay infinite and both checks fail.
  double lo = INFINITY;
  double hi = -INFINITY;
  for (uint64_t i = 0; i < f.pointCount; ++i) {
    const double v = r.value(records.data() + i * f.recordLength);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // A tolerance of 0 demands the exact value, as used for the integer fields.
  EXPECT_NEAR(lo, r.min, r.tolerance);
  EXPECT_NEAR(hi, r.max, r.tolerance);
}

// Offsets are within a point format 6 or higher record: return number in the low four bits of byte
// 14, scan direction in bit 6 of byte 15, classification at 16, user data at 17.
const auto kReturnNumber = [](const uint8_t* r) { return double(r[14] & 15); };
const auto kScanDirection = [](const uint8_t* r) { return double((r[15] >> 6) & 1); };
const auto kClassification = [](const uint8_t* r) { return double(r[16]); };
const auto kUserData = [](const uint8_t* r) { return double(r[17]); };
// The scan angle is a signed 16-bit count of 0.006 degree steps: a raw -3167 gives -3167 × 0.006 =
// -19.002, the COPC file's minimum, and the 5e-4 tolerance absorbs rounding in that product.
const auto kScanAngle = [](const uint8_t* r) { return static_cast<int16_t>(u16(r + 18)) * 0.006; };
const auto kPointSource = [](const uint8_t* r) { return double(u16(r + 20)); };
// GPS time is the 8-byte double at 22; NIR at 36 follows the three 16-bit RGB values from 30.
const auto kGpsTime = [](const uint8_t* r) { return f64At(r + 22); };
const auto kNir = [](const uint8_t* r) { return double(u16(r + 36)); };
// Format 10: the wave packet follows RGB and NIR.
constexpr size_t kWave = 38;

// The append-bug extra byte at 40 is the third byte after the 38 bytes of POINT14 and RGBNIR14,
// one for each of its three BYTE14 layers; GPS times are given to six decimals, hence the 1e-6
// tolerance.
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
      // Joins file and field so names stay unique across files: "fullwave.laz" with "x(t)" becomes
      // "fullwave_laz_x_t_".
      return caseName(std::string(info.param.file) + "_" + info.param.field);
    });

}  // namespace
