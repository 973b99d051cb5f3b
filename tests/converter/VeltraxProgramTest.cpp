// Runs the built converter program as a user would and checks what it says.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FixturePath.h"
#include "LasFiles.h"
#include "LasHeaderPatch.h"
#include "RcsReader.h"
#include "ScanComparison.h"

namespace {

using veltrax::test::TempLasFile;

struct ProgramRun {
  int exitCode = -1000;
  std::string out;
  std::string err;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The program's exit code as a signed 8-bit value, as Linux reports -4 as 252.
ProgramRun runVeltrax(const std::vector<std::string>& args) {
  TempLasFile out("stdout.txt");
  TempLasFile err("stderr.txt");
  std::string command = shellQuote(VX_VELTRAX_PATH);
  for (const std::string& a : args) command += " " + shellQuote(a);
  command += " >" + shellQuote(out.path()) + " 2>" + shellQuote(err.path());
  const int status = std::system(command.c_str());
  ProgramRun run;
  if (WIFEXITED(status)) run.exitCode = static_cast<int8_t>(WEXITSTATUS(status));
  run.out = readAll(out.path());
  run.err = readAll(err.path());
  return run;
}

TEST(VeltraxProgram, prints_usage_with_the_program_path_when_paths_are_missing) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"only-input.las"}}) {
    const ProgramRun r = runVeltrax(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, std::string("Usage: ") + VX_VELTRAX_PATH + " <input.las> [output.rcs]\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(VeltraxProgram, an_empty_output_path_is_an_invalid_parameter) {
  TempLasFile in("in.las");
  in.writeLine(5);
  const ProgramRun r = runVeltrax({in.path(), ""});
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_EQ(r.err, "Error: Invalid parameter\n");
}

TEST(VeltraxProgram, a_missing_input_is_reported_as_not_found) {
  const ProgramRun r = runVeltrax({"/nonexistent/input.las", "/tmp/out.rcs"});
  EXPECT_EQ(r.exitCode, -2);
  EXPECT_NE(r.err.find("/nonexistent/input.las"), std::string::npos);  // the reader names the file
  EXPECT_NE(r.err.find("Error: File not found\n"), std::string::npos);
}

TEST(VeltraxProgram, a_file_without_points_is_a_read_failure) {
  TempLasFile in("empty.las");
  in.write(vxsample::LasSampleOptions{}, {});
  const ProgramRun r = runVeltrax({in.path(), in.path() + ".rcs"});
  EXPECT_EQ(r.exitCode, -3);
  EXPECT_EQ(r.err, in.path() + ": the header declares no points\nError: LAS read failed\n");
}

// A file whose points are all cut off says so, and loads nothing, which the writing step refuses
// as an invalid parameter.
TEST(VeltraxProgram, a_file_whose_points_cannot_be_read_says_why_and_fails) {
  TempLasFile in("cut.las");
  in.writeLine(50);
  struct stat st {};
  ASSERT_EQ(stat(in.c_str(), &st), 0);
  in.truncateTo(static_cast<long>(st.st_size) - 50 * 34);  // every record of point format 3 gone
  const ProgramRun r = runVeltrax({in.path(), in.path() + ".rcs"});
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_NE(r.err.find(in.path() + ": the header declares 50 points, the file holds at most 0\n"), std::string::npos)
      << r.err;
  const std::string tail = in.path() + ": no point could be read\nError: Invalid parameter\n";
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
}

// A writer failure puts the kit's description on standard output and the
// error line on standard error; no scan file is left behind. An output folder that does not exist
// is found before the input is read, with the writer's reason.
TEST(VeltraxProgram, a_writer_failure_prints_the_kit_error_and_the_error_line) {
  TempLasFile in("in.las");
  in.writeLine(20);
  const std::string output = in.path() + ".missing/out.rcs";
  const ProgramRun r = runVeltrax({in.path(), output, "ignored", "arguments"});
  EXPECT_EQ(r.exitCode, -4);
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "the description ends its one line: " << r.out;
  EXPECT_EQ(r.err, "Error: RCS write failed\n");
  EXPECT_EQ(std::fopen(output.c_str(), "rb"), nullptr);
}

// Paths outside ASCII reach the conversion intact: the file is found and loaded, and the scan
// written under the name given.
TEST(VeltraxProgram, non_ascii_paths_reach_the_conversion_intact) {
  TempLasFile in("\xe7\x82\xb9\xe4\xba\x91 \xc3\xa9t\xc3\xa9 \"1\".las");
  in.writeLine(7);
  const std::string output = in.path() + " \xe6\xb8\xac.rcs";
  const ProgramRun r = runVeltrax({in.path(), output});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "Done. 7 points converted.\n");
  EXPECT_EQ(rcsread::RcsReader(output).header().totalPointCount, 7u);
  std::remove(output.c_str());
}

// Input points keyed by their position in whole millimetres, with their 8-bit colour.
using ColourByPosition = std::map<std::tuple<long, long, long>, std::array<int, 3>>;

std::tuple<long, long, long> millimetres(double x, double y, double z) {
  return {std::lround(x * 1000.0), std::lround(y * 1000.0), std::lround(z * 1000.0)};
}

// Every stored point must be one of the input points (within the format's millimetre
// resolution) and carry its colour; returns how many points the file holds.
size_t checkAgainstInput(const std::string& rcsPath, const ColourByPosition& input) {
  rcsread::RcsReader reader(rcsPath);
  size_t stored = 0;
  size_t unmatched = 0;
  reader.forEachPoint([&](const rcsread::Point& p) {
    ++stored;
    bool found = false;
    const auto mm = millimetres(p.world.x, p.world.y, p.world.z);
    for (long dx = -1; dx <= 1 && !found; ++dx)
      for (long dy = -1; dy <= 1 && !found; ++dy)
        for (long dz = -1; dz <= 1 && !found; ++dz) {
          const auto it = input.find({std::get<0>(mm) + dx, std::get<1>(mm) + dy, std::get<2>(mm) + dz});
          if (it == input.end()) continue;
          found = it->second == std::array<int, 3>{p.red, p.green, p.blue};
        }
    if (!found) ++unmatched;
  });
  EXPECT_EQ(unmatched, 0u);
  EXPECT_EQ(reader.header().totalPointCount, stored);
  return stored;
}

TEST(VeltraxProgram, converts_a_las_file_into_a_scan_the_reader_reads_back) {
  TempLasFile in("grid.las");
  vxsample::LasSampleOptions options;
  options.scale[0] = options.scale[1] = options.scale[2] = 0.001;
  options.offset[0] = 500000.0, options.offset[1] = 4200000.0;
  std::vector<vxsample::SamplePoint> points;
  ColourByPosition input;
  for (int row = 0; row < 60; ++row)
    for (int column = 0; column < 70; ++column) {
      vxsample::SamplePoint p;
      p.X = column * 40, p.Y = row * 40, p.Z = (row * column) % 50;
      p.intensity = static_cast<uint16_t>(row * 100 + column);
      p.rgb[0] = static_cast<uint16_t>(column << 10), p.rgb[1] = static_cast<uint16_t>(row << 10),
      p.rgb[2] = 0xFFFF;
      points.push_back(p);
      input[millimetres(500000.0 + p.X * 0.001, 4200000.0 + p.Y * 0.001, p.Z * 0.001)] = {
          p.rgb[0] >> 8, p.rgb[1] >> 8, 255};
    }
  in.write(options, points);
  const std::string output = in.path() + ".rcs";

  const ProgramRun r = runVeltrax({in.path(), output});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "Done. 4200 points converted.\n");
  EXPECT_EQ(r.out, "");
  // 4 cm apart, no point is thinned away.
  EXPECT_EQ(checkAgainstInput(output, input), 4200u);
  std::remove(output.c_str());
}

// A compressed fixture end to end: every stored point is one of the trusted dump's.
TEST(VeltraxProgram, converts_a_laz_file_into_a_scan_of_its_points) {
  const std::string fixture = vxtest::fixturePath("simple.laz");
  std::ifstream dump(fixture + ".txt");
  ASSERT_TRUE(dump.good());
  std::string line;
  std::getline(dump, line);  // column names
  ColourByPosition input;
  size_t count = 0;
  double x, y, z;
  long index, intensity, red, green, blue, rawX, rawY, rawZ;
  while (dump >> index >> x >> y >> z >> intensity >> red >> green >> blue >> rawX >> rawY >> rawZ) {
    input[millimetres(x, y, z)] = {static_cast<int>(red >> 8), static_cast<int>(green >> 8),
                                   static_cast<int>(blue >> 8)};
    ++count;
  }
  ASSERT_EQ(count, 1065u);

  TempLasFile out("simple.rcs");
  const ProgramRun r = runVeltrax({fixture, out.path()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "Done. 1065 points converted.\n");
  const size_t stored = checkAgainstInput(out.path(), input);
  EXPECT_GT(stored, 1000u);
  EXPECT_LE(stored, 1065u);
}

// A header that declares more points than the file holds converts exactly the points there: the
// scan holds what the honest file's scan holds (its extents included), and the lines say why.
struct OverstatedInput {
  const char* name;
  const char* fixture;
  uint64_t declared;
  uint64_t holds;
  const char* readerLine;  // the reader's line on where the points end, before " (after ..."
};

void PrintTo(const OverstatedInput& c, std::ostream* os) { *os << c.name; }

class VeltraxOverstatedCount : public ::testing::TestWithParam<OverstatedInput> {};

TEST_P(VeltraxOverstatedCount, converts_the_points_there_and_nothing_else) {
  const OverstatedInput& c = GetParam();
  TempLasFile honest("honest.laz");
  TempLasFile lying("lying.laz");
  for (const TempLasFile* file : {&honest, &lying}) {
    std::ifstream in(vxtest::fixturePath(c.fixture), std::ios::binary);
    std::ofstream(file->path(), std::ios::binary) << in.rdbuf();
  }
  veltrax::test::declarePointCount(lying.path(), c.declared);

  const ProgramRun h = runVeltrax({honest.path(), honest.path() + ".rcs"});
  ASSERT_EQ(h.exitCode, 0) << h.err;
  ASSERT_EQ(h.err, "Done. " + std::to_string(c.holds) + " points converted.\n");
  const ProgramRun r = runVeltrax({lying.path(), lying.path() + ".rcs"});
  EXPECT_EQ(r.exitCode, 0);
  const std::string count = std::to_string(c.declared);
  const std::string held = std::to_string(c.holds);
  const std::string readerLine = std::string(c.readerLine);
  const std::string after = readerLine.find("after") == std::string::npos ? " (after " + held + " of " + count + " points)" : "";
  EXPECT_EQ(r.err, lying.path() + ": the header declares " + count + " points, the file holds at most " + held + "\n" +
                       lying.path() + ": " + readerLine + after + "\n" + "Done. " + held + " points converted.\n");
  rcsread::RcsReader a(honest.path() + ".rcs");
  rcsread::RcsReader b(lying.path() + ".rcs");
  EXPECT_EQ(b.header().pointExtentsMin, a.header().pointExtentsMin);
  EXPECT_EQ(b.header().pointExtentsMax, a.header().pointExtentsMax);
  EXPECT_EQ(rcsread::compareScans(a, b), std::vector<std::string>{});
  std::remove((honest.path() + ".rcs").c_str());
  std::remove((lying.path() + ".rcs").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, VeltraxOverstatedCount,
    ::testing::Values(
        OverstatedInput{"layered_one_more", "append-bug.laz", 37806, 37805, "the chunks hold only 37805 points"},
        OverstatedInput{"layered_two_more", "append-bug.laz", 37807, 37805, "the chunks hold only 37805 points"},
        OverstatedInput{"layered_2_to_40", "append-bug.laz", uint64_t{1} << 40, 37805,
                        "the chunks hold only 37805 points"},
        OverstatedInput{"layered_evlr_one_more", "1_4_w_evlr.laz", 1001, 1000, "the chunks hold only 1000 points"},
        OverstatedInput{"plain_past_the_evlr", "1_4_w_evlr.las", 10000, 1000,
                        "end of the point data after 1000 of 10000 points"}),
    [](const ::testing::TestParamInfo<OverstatedInput>& info) { return std::string(info.param.name); });

}  // namespace
