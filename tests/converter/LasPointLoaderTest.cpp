#include "LasPointLoader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ConvertLas.h"
#include "LasFiles.h"
#include "LasHeaderPatch.h"

namespace veltrax {
namespace {

using test::declarePointCount;
using test::TempLasFile;
using vxsample::LasSampleOptions;
using vxsample::SamplePoint;

SamplePoint makePoint(int32_t x, int32_t y, int32_t z, uint16_t intensity, uint16_t r, uint16_t g,
                      uint16_t b) {
  SamplePoint p;
  p.X = x, p.Y = y, p.Z = z, p.intensity = intensity;
  p.rgb[0] = r, p.rgb[1] = g, p.rgb[2] = b;
  return p;
}

void recordProgress(void* context, int32_t percent) {
  static_cast<std::vector<int32_t>*>(context)->push_back(percent);
}

TEST(LasPointLoading, applies_scale_and_offset_in_double) {
  TempLasFile file("scaled.las");
  LasSampleOptions options;
  options.scale[0] = 0.001, options.scale[1] = 0.01, options.scale[2] = 0.00025;
  options.offset[0] = 2014969.123479, options.offset[1] = -6493024.5, options.offset[2] = 76.5;
  file.write(options, {makePoint(-96870511, 3056994, -7, 1, 0, 0, 0)});

  PtsPointArray records;
  ASSERT_EQ(loadLasPoints(file.c_str(), records, true, true, nullptr, nullptr), Success);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_DOUBLE_EQ(records[0].x, -96870511 * 0.001 + 2014969.123479);
  EXPECT_DOUBLE_EQ(records[0].y, 3056994 * 0.01 + -6493024.5);
  EXPECT_DOUBLE_EQ(records[0].z, -7 * 0.00025 + 76.5);
}

TEST(LasPointLoading, keeps_the_high_byte_of_colour_and_the_raw_intensity) {
  TempLasFile file("colour.las");
  file.write(LasSampleOptions{}, {makePoint(0, 0, 0, 65535, 0xFFFF, 0x00FF, 0x1234),
                                  makePoint(1, 1, 1, 0, 0x0100, 0x8000, 0)});
  PtsPointArray records;
  ASSERT_EQ(loadLasPoints(file.c_str(), records, true, true, nullptr, nullptr), Success);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].intensity, 65535.0f);
  EXPECT_EQ(records[0].red, 255);
  EXPECT_EQ(records[0].green, 0);
  EXPECT_EQ(records[0].blue, 0x12);
  EXPECT_EQ(records[1].red, 1);
  EXPECT_EQ(records[1].green, 128);
}

struct FlagCase {
  uint8_t pointFormat;
  bool colour;
  bool intensity;
  int32_t expectedRed;
  float expectedIntensity;
};

class LasPointLoadingFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(LasPointLoadingFlags, colour_and_intensity_follow_the_options_and_the_format) {
  const FlagCase& c = GetParam();
  TempLasFile file("flags.las");
  LasSampleOptions options;
  options.pointFormat = c.pointFormat;
  if (c.pointFormat >= 6) options.versionMinor = 4;
  file.write(options, {makePoint(5, 6, 7, 300, 0x1000, 0x2000, 0x3000)});
  PtsPointArray records;
  ASSERT_EQ(loadLasPoints(file.c_str(), records, c.colour, c.intensity, nullptr, nullptr), Success);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].red, c.expectedRed);
  EXPECT_EQ(records[0].green, c.expectedRed == 255 ? 255 : 0x20);
  EXPECT_EQ(records[0].blue, c.expectedRed == 255 ? 255 : 0x30);
  EXPECT_EQ(records[0].intensity, c.expectedIntensity);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LasPointLoadingFlags,
    ::testing::Values(FlagCase{3, true, true, 0x10, 300.0f},   // colour carried
                      FlagCase{3, false, true, 255, 300.0f},   // colour off
                      FlagCase{3, true, false, 0x10, 0.0f},    // intensity off
                      FlagCase{1, true, true, 255, 300.0f},    // no colour in the format
                      FlagCase{0, false, false, 255, 0.0f},
                      FlagCase{7, true, true, 0x10, 300.0f},
                      FlagCase{6, true, true, 255, 300.0f},
                      FlagCase{10, true, true, 0x10, 300.0f}));

TEST(LasPointLoading, refuses_a_missing_path_before_touching_anything) {
  PtsPointArray records;
  EXPECT_EQ(loadLasPoints(nullptr, records, true, true, nullptr, nullptr), InvalidParameter);
  EXPECT_EQ(loadLasPoints("", records, true, true, nullptr, nullptr), InvalidParameter);
}

TEST(LasPointLoading, a_file_that_cannot_be_opened_is_not_found) {
  PtsPointArray records;
  EXPECT_EQ(loadLasPoints("/nonexistent/dir/none.las", records, true, true, nullptr, nullptr),
            FileNotFound);
  TempLasFile notLas("text.las");
  std::FILE* f = std::fopen(notLas.c_str(), "wb");
  std::fputs("this is not a point cloud, just some words in a file", f);
  std::fclose(f);
  EXPECT_EQ(loadLasPoints(notLas.c_str(), records, true, true, nullptr, nullptr), FileNotFound);
  EXPECT_TRUE(records.empty());
}

// A file that yields no point appends nothing and says why on its own line, as the reader's own
// errors do: one that declares none fails; one whose points are all cut off loads nothing.
struct NoPointsCase {
  const char* name;
  long bytesCut;  // from the end of a file of 50 points of 34 bytes
  int points;
  const char* reason;
  int32_t code;
};

class LasPointLoadingNoPoints : public ::testing::TestWithParam<NoPointsCase> {};

TEST_P(LasPointLoadingNoPoints, says_why_and_appends_nothing) {
  TempLasFile file("nothing.las");
  if (GetParam().points == 0) {
    file.write(LasSampleOptions{}, {});
  } else {
    file.writeLine(static_cast<uint64_t>(GetParam().points));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    file.truncateTo(static_cast<long>(st.st_size) - GetParam().bytesCut);
  }
  PtsPointArray records(3);
  ::testing::internal::CaptureStderr();
  const int32_t code = loadLasPoints(file.c_str(), records, true, true, nullptr, nullptr);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, GetParam().code);
  EXPECT_EQ(records.size(), 3u);
  const std::string line = file.path() + ": " + GetParam().reason + "\n";
  ASSERT_GE(said.size(), line.size()) << said;
  EXPECT_EQ(said.substr(said.size() - line.size()), line) << said;
}

INSTANTIATE_TEST_SUITE_P(Files, LasPointLoadingNoPoints,
                         ::testing::Values(NoPointsCase{"declared", 0, 0, "the header declares no points", LasReadFailed},
                                           NoPointsCase{"cut_off", 50 * 34, 50, "no point could be read", Success},
                                           NoPointsCase{"first_point_cut", 49 * 34 + 1, 50, "no point could be read", Success}),
                         [](const ::testing::TestParamInfo<NoPointsCase>& info) { return std::string(info.param.name); });

// A count the file cannot hold is said on its own line, and only what the file can hold is
// reserved: for plain records their bytes up to the first extended record are the bound, for
// compressed ones the points their chunk table lists (a point-wise chunk of the fixed size counts
// as full, a layered one by the count it stores). Exactly the points there load, each as from the
// honest file, so the scan's extents cannot grow.
struct LyingCountCase {
  const char* name;
  const char* fixture;  // empty: 300 plain records
  uint64_t declared;
  uint64_t holds;
  uint64_t points;  // what the file really holds
};

class LasPointLoadingLyingCount : public ::testing::TestWithParam<LyingCountCase> {};

void copyFixture(const char* fixture, const std::string& to) {
  std::ifstream in(std::string(VX_LAS_FIXTURES) + "/" + fixture, std::ios::binary);
  std::ofstream(to, std::ios::binary) << in.rdbuf();
}

TEST_P(LasPointLoadingLyingCount, says_why_and_loads_the_points_there) {
  const LyingCountCase& c = GetParam();
  TempLasFile honest("honest.las");
  TempLasFile file("lying.las");
  if (*c.fixture == '\0') {
    honest.writeLine(300);
    file.writeLine(300);
  } else {
    copyFixture(c.fixture, honest.path());
    copyFixture(c.fixture, file.path());
  }
  declarePointCount(file.path(), c.declared);
  PtsPointArray expected;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(loadLasPoints(honest.c_str(), expected, true, true, nullptr, nullptr), Success);
  ASSERT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(expected.size(), c.points);

  PtsPointArray records(3);
  ::testing::internal::CaptureStderr();
  const int32_t code = loadLasPoints(file.c_str(), records, true, true, nullptr, nullptr);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, Success);
  ASSERT_EQ(records.size(), 3u + c.points);
  for (size_t i = 0; i < c.points; ++i) {
    const PtsPoint& a = records[3 + i];
    const PtsPoint& b = expected[i];
    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.intensity == b.intensity && a.red == b.red &&
                a.green == b.green && a.blue == b.blue)
        << "point " << i;
  }
  // The reader's own line on where the records end follows.
  const std::string line = file.path() + ": the header declares " + std::to_string(c.declared) +
                           " points, the file holds at most " + std::to_string(c.holds) + "\n";
  EXPECT_EQ(said.substr(0, line.size()), line) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

INSTANTIATE_TEST_SUITE_P(Files, LasPointLoadingLyingCount,
                         ::testing::Values(LyingCountCase{"plain_one_more", "", 301, 300, 300},
                                           LyingCountCase{"plain_4g", "", 4294967295u, 300, 300},
                                           // Records after the points: the EVLR is no point.
                                           LyingCountCase{"plain_into_the_evlr", "1_4_w_evlr.las", 1001, 1000, 1000},
                                           LyingCountCase{"plain_past_the_evlr", "1_4_w_evlr.las", 10000, 1000, 1000},
                                           // One chunk of the fixed size 50,000 for its 1,247 points.
                                           LyingCountCase{"laz_chunk_and_one", "1815.laz", 50001, 50000, 1247},
                                           LyingCountCase{"laz_4g", "1815.laz", 4294967295u, 50000, 1247},
                                           // Layered chunks: the chunk states its own count.
                                           LyingCountCase{"layered_one_more", "append-bug.laz", 37806, 37805, 37805},
                                           LyingCountCase{"layered_two_more", "append-bug.laz", 37807, 37805, 37805},
                                           LyingCountCase{"layered_2_to_40", "append-bug.laz", uint64_t{1} << 40, 37805,
                                                          37805},
                                           LyingCountCase{"layered_evlr_one_more", "1_4_w_evlr.laz", 1001, 1000, 1000},
                                           LyingCountCase{"layered_evlr_4g", "1_4_w_evlr.laz", 4294967296u, 1000, 1000}),
                         [](const ::testing::TestParamInfo<LyingCountCase>& info) { return std::string(info.param.name); });

// Memory is taken up front for point-wise compressed points at a bit each at most; data packed
// tighter still loads every point. A compressor 1 stream of zero bytes decodes, point after point,
// the first point again at a small fraction of a bit each.
TEST(LasPointLoading, compressed_points_denser_than_a_bit_each_all_load) {
  std::ifstream fixture(std::string(VX_LAS_FIXTURES) + "/TO_core_last_zoom.laz", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
  const uint32_t pointData = static_cast<uint8_t>(bytes[96]) | static_cast<uint8_t>(bytes[97]) << 8;
  const size_t recordLength = 28;
  bytes.resize(pointData + recordLength);
  bytes.resize(bytes.size() + 300, '\0');
  TempLasFile file("dense.laz");
  std::ofstream(file.path(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  // First with a count beyond the data, to learn how many points it holds, then with that count.
  declarePointCount(file.path(), 100000000);
  PtsPointArray records;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(loadLasPoints(file.c_str(), records, true, true, nullptr, nullptr), Success);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("compressed data ends early"), std::string::npos) << said;
  const uint64_t held = records.size();
  ASSERT_GT(held, 8u * bytes.size());
  declarePointCount(file.path(), held);
  records.assign(2, PtsPoint{});
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(loadLasPoints(file.c_str(), records, true, true, nullptr, nullptr), Success);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(records.size(), 2 + held);
  const PtsPoint& first = records[2];
  for (uint64_t i = 0; i < held; ++i) {
    const PtsPoint& r = records[2 + i];
    ASSERT_TRUE(r.x == first.x && r.y == first.y && r.z == first.z && r.intensity == first.intensity) << "point " << i;
  }
}

TEST(LasPointLoading, a_short_file_keeps_the_points_read_so_far) {
  TempLasFile file("short.las");
  file.writeLine(50);
  const long recordLength = 34;  // point format 3
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  file.truncateTo(static_cast<long>(st.st_size) - 10 * recordLength - 5);

  std::vector<int32_t> progress;
  PtsPointArray records;
  ASSERT_EQ(loadLasPoints(file.c_str(), records, true, true, recordProgress, &progress), Success);
  EXPECT_EQ(records.size(), 39u);
  EXPECT_EQ(records.back().x, 38 * 10 * 0.01);
  EXPECT_EQ(progress, std::vector<int32_t>{100});
}

// The records are decoded by several threads, a share of each run apiece: every record lands in
// its own place, the file's order, whatever thread decoded it; a file cut short keeps what it has.
TEST(LasPointLoading, records_shared_among_threads_keep_the_file_order) {
  const uint64_t declared = 200003;  // several shares of a run
  for (const uint64_t cutAfter : {declared, uint64_t(131072), uint64_t(65537)}) {
    TempLasFile file("many.las");
    file.writeLine(declared);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    const long recordLength = 34;
    file.truncateTo(static_cast<long>(st.st_size) - static_cast<long>(declared - cutAfter) * recordLength);
    PtsPointArray records(3);
    ASSERT_EQ(loadLasPoints(file.c_str(), records, true, true, nullptr, nullptr), Success);
    ASSERT_EQ(records.size(), 3 + cutAfter);
    for (uint64_t i = 0; i < cutAfter; ++i) {
      const PtsPoint& r = records[3 + i];
      const bool same = r.x == static_cast<double>(i * 10) * 0.01 && r.y == static_cast<double>(i * 20) * 0.01 &&
                        r.z == static_cast<double>(i) * 0.01 && r.intensity == static_cast<float>(i & 0xFFFF) &&
                        r.red == static_cast<int32_t>(i & 0xFF) && r.blue == static_cast<int32_t>((i & 0xFFFF) >> 8);
      ASSERT_TRUE(same) << "record " << i << " of " << cutAfter;
    }
  }
}

TEST(LasPointLoading, appends_after_records_already_in_the_array) {
  TempLasFile file("append.las");
  file.writeLine(4);
  PtsPointArray records(2);
  ASSERT_EQ(loadLasPoints(file.c_str(), records, true, true, nullptr, nullptr), Success);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[5].z, 3 * 0.01);
}

std::vector<int32_t> loadingProgress(uint64_t points) {
  TempLasFile file("progress.las");
  file.writeLine(points);
  std::vector<int32_t> progress;
  PtsPointArray records;
  EXPECT_EQ(loadLasPoints(file.c_str(), records, true, true, recordProgress, &progress), Success);
  EXPECT_EQ(records.size(), points);
  return progress;
}

TEST(LasPointLoadingProgress, reports_only_the_end_for_100_points_or_fewer) {
  EXPECT_EQ(loadingProgress(1), std::vector<int32_t>{100});
  EXPECT_EQ(loadingProgress(100), std::vector<int32_t>{100});
}

TEST(LasPointLoadingProgress, reports_every_whole_percent_above_100_points) {
  const std::vector<int32_t> p101 = loadingProgress(101);
  std::vector<int32_t> expected;
  for (int32_t i = 0; i <= 100; ++i) expected.push_back(i);  // 101 points: one percent each
  expected.push_back(100);                                   // and the final report
  EXPECT_EQ(p101, expected);

  const std::vector<int32_t> p1000 = loadingProgress(1000);
  ASSERT_EQ(p1000.size(), 101u + 1u);  // 0 (after 1..9 points) to 100, then the final 100
  EXPECT_EQ(p1000.front(), 0);
  EXPECT_EQ(p1000[100], 100);
  EXPECT_EQ(p1000.back(), 100);
}

}  // namespace
}  // namespace veltrax
