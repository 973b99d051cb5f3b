// Every fixture file decoded point by point and compared with its trusted dump
// and header report.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LasFormat.h"
#include "LasTestSupport.h"

namespace las::test {
namespace {

// Fixtures compared with their dumps: every plain LAS file, the damaged ones
// included, and every LAZ file the reference reader could decode.
const char* const kPlainFixtures[] = {
    "1.0_0.las",          "1.0_1.las",
    "simple1_1.las",      "point10.las",
    "point-time.las",     "point-color.las",
    "simple.las",         "1815.las",
    "extrabytes.las",     "1.2-empty-geotiff-vlrs.las",
    "gps-time-nan.las",   "no-points-1.3.las",
    "simple1_3.las",      "vegetation_1_3.las",
    "5points_14.las",     "1_4_w_evlr.las",
    "wontcompress3.las",  "rand1_6.las",
    "unregistered_extra_bytes.las", "autzen-bmx-2010.las",
    "bad_vlr_count.las",  "garbage_nVariableLength.las",
    "1.2-no-points.las",
};

// LAZ fixtures are kept in their own list so they run under the Laz prefix of the same two tests.
const char* const kLazFixtures[] = {
    "TO_core_last_zoom.laz", "point10.las.laz",   "point-time.las.laz",
    "point-color.las.laz",   "simple.laz",        "simple-laszip-compressor-version-1.2r0.laz",
    "test.laz",              "1815.laz",          "extrabytes.laz",
    "no-points-1.3.laz",     "point-time-1.4.las.laz", "1_4_w_evlr.laz",
    "1.2-with-color.copc.laz", "append-bug.laz",  "fullwave.laz",
};

// One row of a point dump, filled in the column order that loadDump extracts.
struct DumpRow {
  int64_t index = 0;
  std::string x, y, z;  // as printed, for their number of decimals
  uint32_t intensity = 0;
  // Red, green and blue as dumped; compared with the reader's rgb for every format.
  uint32_t rgb[3] = {0, 0, 0};
  int32_t X = 0, Y = 0, Z = 0;
};

// The first line is skipped as column names; a row whose eleven fields do not all parse is
// dropped, and a dump that cannot be opened yields no rows.
std::vector<DumpRow> loadDump(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // column names
  std::vector<DumpRow> rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    DumpRow r;
    fields >> r.index >> r.x >> r.y >> r.z >> r.intensity >> r.rgb[0] >> r.rgb[1] >> r.rgb[2] >> r.X >>
        r.Y >> r.Z;
    if (fields) rows.push_back(r);
  }
  return rows;
}

// The "key: value" lines of a header report; the first occurrence of each key.
std::map<std::string, std::string> loadInfo(const std::string& path) {
  std::ifstream in(path);
  std::map<std::string, std::string> info;
  std::string line;
  while (std::getline(in, line)) {
    // Lines without a colon are ignored; the key runs from the first non-space to the first colon,
    // so a value may itself contain colons.
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto first = line.find_first_not_of(' ');
    const std::string key = line.substr(first, colon - first);
    const auto valueStart = line.find_first_not_of(' ', colon + 1);
    // emplace leaves an existing key untouched, and a key with nothing after the colon maps to an
    // empty string.
    info.emplace(key, valueStart == std::string::npos ? "" : line.substr(valueStart));
  }
  return info;
}

std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  // Parsing stops at the first token that is not a number, so "0.01 0.01 0.001" gives three
  // values.
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// Half a unit of the last printed decimal.
double printTolerance(const std::string& printed) {
  const auto dot = printed.find('.');
  // Decimals are counted after the dot: "12.345" has 3, giving 0.0005 × 1.001, and a value with no
  // dot gets 0.5. The 1.001 factor leaves room for binary rounding of a value printed exactly half
  // way.
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(printed.size() - dot - 1);
  return 0.5 * std::pow(10.0, -decimals) * 1.001;
}

void expectCoordinate(int32_t raw, double scale, double offset, const std::string& printed,
                      int64_t index, const char* axis) {
  const double value = raw * scale + offset;
  // The relative 1e-9 term widens the tolerance for large coordinates, where double arithmetic
  // loses low digits.
  EXPECT_NEAR(value, std::stod(printed), printTolerance(printed) + 1e-9 * std::fabs(value))
      << axis << " of point " << index;
}

int64_t infoPointCount(const std::map<std::string, std::string>& info) {
  const auto extended = info.find("extended number of point records");
  // The extended count wins only when present and nonzero; otherwise at() requires the legacy key
  // and throws if the report lacks it.
  if (extended != info.end() && std::stoll(extended->second) != 0) return std::stoll(extended->second);
  return std::stoll(info.at("number of point records"));
}

class FixtureDump : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureDump, header_matches_report) {
  const std::string name = GetParam();
  const auto info = loadInfo(fixturePath(name) + ".info.txt");
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(fixturePath(name).c_str())) << r.reader.lastError();
  const LasHeader& h = r.reader.header();

  const std::string version = std::to_string(h.versionMajor) + "." + std::to_string(h.versionMinor);
  EXPECT_EQ(version, info.at("version major.minor"));
  EXPECT_EQ(h.headerSize, std::stoi(info.at("header size")));
  // The report describes a LAZ file as decompressed: without its LASzip VLR.
  const LasVlr* laszip = h.findVlr(kLaszipUserId, kLaszipRecordId);
  // The LASzip VLR occupies its fixed header plus payload; subtracting that from the offset, and
  // one from the VLR count, gives the decompressed layout. A plain file has no such VLR and
  // nothing is subtracted.
  const size_t laszipBytes = laszip ? vlr::kHeaderSize + laszip->payload.size() : 0;
  EXPECT_EQ(h.pointDataOffset - laszipBytes, std::stoul(info.at("offset to point data")));
  EXPECT_EQ(h.vlrs.size() - (laszip ? 1 : 0), std::stoul(info.at("number var. length records")));
  EXPECT_EQ(h.pointFormat, std::stoi(info.at("point data format")));
  EXPECT_EQ(h.recordLength, std::stoi(info.at("point data record length")));
  EXPECT_EQ(r.reader.pointCount(), infoPointCount(info));
  // Any name ending in ".laz", including "point10.las.laz", must be flagged compressed, and every
  // other name must not.
  const bool isLaz = name.size() > 4 && name.compare(name.size() - 4, 4, ".laz") == 0;
  EXPECT_EQ(h.compressed, isLaz);
  // EVLR counts are compared only when the report has that key.
  if (info.count("number of extended_variable length records")) {
    EXPECT_EQ(h.evlrs.size(), std::stoul(info.at("number of extended_variable length records")));
  }

  const std::vector<double> scale = numbers(info.at("scale factor x y z"));
  const std::vector<double> offset = numbers(info.at("offset x y z"));
  ASSERT_EQ(scale.size(), 3u);
  ASSERT_EQ(offset.size(), 3u);
  const double headerScale[3] = {h.xScaleFactor, h.yScaleFactor, h.zScaleFactor};
  const double headerOffset[3] = {h.xOffset, h.yOffset, h.zOffset};
  for (int axis = 0; axis < 3; ++axis) {
    // Scale tolerance is purely relative; offsets add an absolute 1e-12 so a zero offset is not
    // held to an exact match.
    EXPECT_NEAR(headerScale[axis], scale[axis], 1e-12 * std::fabs(scale[axis]));
    EXPECT_NEAR(headerOffset[axis], offset[axis], 1e-12 * std::fabs(offset[axis]) + 1e-12);
  }
}

TEST_P(FixtureDump, points_match_dump) {
  const std::string name = GetParam();
  const std::vector<DumpRow> dump = loadDump(fixturePath(name) + ".txt");
  CollectingReader r;
  ASSERT_TRUE(r.reader.open(fixturePath(name).c_str())) << r.reader.lastError();
  const LasHeader& h = r.reader.header();
  // Formats 2, 3, 5, 7, 8 and 10 are taken as the colour formats, and each point's hasRgb must
  // agree.
  const bool formatHasRgb = h.pointFormat == 2 || h.pointFormat == 3 || h.pointFormat == 5 ||
                            h.pointFormat == 7 || h.pointFormat == 8 || h.pointFormat == 10;

  size_t next = 0;
  int64_t index = 0;
  for (; r.reader.readPoint(); ++index) {
    // A dump may skip indices; points without a row are read but not compared. Rows must rise in
    // index, since only dump[next] is ever looked at.
    if (next == dump.size() || dump[next].index != index) continue;  // trimmed dump
    const DumpRow& row = dump[next++];
    const LasPoint& p = r.reader.point();
    ASSERT_EQ(p.X, row.X) << "point " << index;
    ASSERT_EQ(p.Y, row.Y) << "point " << index;
    ASSERT_EQ(p.Z, row.Z) << "point " << index;
    ASSERT_EQ(p.intensity, row.intensity) << "point " << index;
    ASSERT_EQ(p.hasRgb, formatHasRgb);
    for (int c = 0; c < 3; ++c) ASSERT_EQ(p.rgb[c], row.rgb[c]) << "colour " << c << " of point " << index;
    expectCoordinate(p.X, h.xScaleFactor, h.xOffset, row.x, index, "x");
    expectCoordinate(p.Y, h.yScaleFactor, h.yOffset, row.y, index, "y");
    expectCoordinate(p.Z, h.zScaleFactor, h.zOffset, row.z, index, "z");
  }
  EXPECT_EQ(next, dump.size()) << "dump rows never reached";
  // The dump must reach the last point delivered: a dump ending at index 99 means exactly 100
  // points read.
  const int64_t dumped = dump.empty() ? 0 : dump.back().index + 1;
  EXPECT_EQ(r.reader.pointsRead(), dumped);
  EXPECT_EQ(r.reader.pointsRead(), index);
}

std::string fixtureName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  // Anything but letters and digits becomes '_', so "1.0_0.las" gives "1_0_0_las", a valid test
  // name.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The Plain and Laz prefixes keep the generated names of the two lists apart.
INSTANTIATE_TEST_SUITE_P(Plain, FixtureDump, ::testing::ValuesIn(kPlainFixtures), fixtureName);
INSTANTIATE_TEST_SUITE_P(Laz, FixtureDump, ::testing::ValuesIn(kLazFixtures), fixtureName);

}  // namespace
}  // namespace las::test
