// Every point-wise LAZ fixture against its trusted dump and, where there is one,
// against its uncompressed twin.

#include <gtest/gtest.h>

#include <cstring>

#include "LazTestFiles.h"

namespace {

using laztest::decodeFile;
using laztest::fixturePath;

// One parameter of the suite: the compressed fixture, and the uncompressed file whose records it
// must reproduce; with a null twin the second test passes without checking anything.
struct FixtureCase {
  const char* laz;
  const char* twin;  // uncompressed LAS with the same records, or nullptr
};

// Lets gtest show a failing case by its LAZ file name instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const FixtureCase& c) { return os << c.laz; }

// Different LAZ files can share one twin: both simple LAZ files compare against simple.las, and
// the 1.4 time file against point-time.las.
const FixtureCase kPointwiseFixtures[] = {
    {"TO_core_last_zoom.laz", nullptr},
    {"simple-laszip-compressor-version-1.2r0.laz", "simple.las"},
    {"point10.las.laz", "point10.las"},
    {"point-time.las.laz", "point-time.las"},
    {"point-color.las.laz", "point-color.las"},
    {"simple.laz", "simple.las"},
    {"test.laz", nullptr},
    {"1815.laz", "1815.las"},
    {"extrabytes.laz", "extrabytes.las"},
    {"point-time-1.4.las.laz", "point-time.las"},
    {"no-points-1.3.laz", "no-points-1.3.las"},
};

class PointwiseFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(PointwiseFixture, decodes_every_point_of_the_trusted_dump) {
  const std::string path = fixturePath(GetParam().laz);
  const auto header = laztest::parseHeader(laztest::readFile(path));
  // This test calls decodeFile with 1 and the twin test with 0, so the two tests run the decoder
  // in two different ways.
  const auto decoded = decodeFile(path, 1);
  ASSERT_EQ(decoded.error, "");
  // Checking the count first makes a short decode fail once, not at every dump entry.
  ASSERT_EQ(decoded.count, header.layout.pointCount);
  const auto dump = laztest::readDump(path + ".txt");
  // Each dump entry carries its own point index, so the dump may list any subset of points; the
  // ASSERT_LT keeps the record lookup inside the decoded buffer.
  for (const auto& want : dump) {
    ASSERT_LT(want.index, decoded.count);
    // A record starts at index times record length: point 3 of 20-byte records starts at byte 60.
    // The point format tells fieldsOf where each field sits.
    const auto got = laztest::fieldsOf(&decoded.records[want.index * header.layout.recordLength],
                                       header.layout.pointFormat, want.index);
    ASSERT_EQ(got.x, want.x) << "point " << want.index;
    ASSERT_EQ(got.y, want.y) << "point " << want.index;
    ASSERT_EQ(got.z, want.z) << "point " << want.index;
    ASSERT_EQ(got.intensity, want.intensity) << "point " << want.index;
    ASSERT_EQ(got.red, want.red) << "point " << want.index;
    ASSERT_EQ(got.green, want.green) << "point " << want.index;
    ASSERT_EQ(got.blue, want.blue) << "point " << want.index;
  }
}

TEST_P(PointwiseFixture, decodes_the_records_of_its_uncompressed_twin) {
  if (GetParam().twin == nullptr) return;
  const std::string path = fixturePath(GetParam().laz);
  const auto twinBytes = laztest::readFile(fixturePath(GetParam().twin));
  const auto twin = laztest::parseHeader(twinBytes);
  const auto decoded = decodeFile(path, 0);
  ASSERT_EQ(decoded.error, "");
  // The expected count comes from the twin's header, not the LAZ header.
  ASSERT_EQ(decoded.count, twin.layout.pointCount);
  const size_t length = twin.layout.recordLength;
  for (uint64_t i = 0; i < decoded.count; ++i) {
    // The at() call checks only the first byte of the record against the twin's size.
    const uint8_t* want = &twinBytes.at(twin.layout.pointDataOffset + i * length);
    // The whole record is compared byte for byte, so fields the dump test skips are checked here
    // too.
    ASSERT_EQ(std::memcmp(&decoded.records[i * length], want, length), 0) << "record " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PointwiseFixture, ::testing::ValuesIn(kPointwiseFixtures));

}  // namespace
