// End to end: a LAS file converted by Veltrax, then acadhost started with the
// plug-in and "/MYRCS" as a starter would, checked by the files and exit code.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "LasSampleWriter.h"
#include "SampleShapes.h"

namespace {

using hosttest::runProgram;
using hosttest::ScratchFolder;

// Paths to the host, the plug-in and the converter, given as build-time macros.
const std::string kHost = VX_ACADHOST_PROGRAM;
const std::string kPlugin = VX_MOORPIN_ARX;
const std::string kConverter = VX_VELTRAX_PATH;

// Splits on newlines and drops them; a trailing newline adds no empty last element.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// A 10 x 10 x 3 grid of points converted into an RCS scan.
std::string convertedScan(const ScratchFolder& folder, const std::string& name) {
  // 300 is the point count written, matching the 10 × 10 × 3 grid.
  const std::string las = folder.file("grid.las");
  vxsample::LasSampleOptions options;
  vxsample::writeLasSample(las, options, 300,
                           vxsample::gridGenerator(options, 10, 10, 3, vxsample::Vec3{1, 2, 3}, 0.5));
  const std::string rcs = folder.file(name);
  // The converter runs as its own process with the input and output paths. A non-zero exit is
  // reported with its error text, but the path is returned anyway.
  const hosttest::ProgramRun conversion = runProgram(kConverter, {las, rcs});
  EXPECT_EQ(conversion.exitCode, 0) << conversion.err;
  return rcs;
}

TEST(MoorpinProgram, a_converted_scan_is_attached_and_the_drawing_saved_beside_it) {
  const ScratchFolder folder;
  const std::string rcs = convertedScan(folder, "site scan.rcs");
  // The host is started with /ld naming the plug-in, and the scan name contains a blank.
  const hosttest::ProgramRun run = runProgram(kHost, {"/ld", kPlugin, "/nologo", "/MYRCS", rcs});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string drawing = folder.file("site scan.dwg");
  const std::vector<std::string> expected = {"ACADHOST DRAWING", "format AC1024",
                                             "entity AcDbPointCloudEx 0,0,0 1 0 " + rcs, "end"};
  // The drawing must hold exactly these four lines, naming the converted scan at the origin with
  // scale 1 and rotation 0.
  EXPECT_EQ(lines(hosttest::readFile(drawing)), expected);
  EXPECT_NE(run.out.find("\n✓ 数据库保存成功 (2010格式): " + drawing), std::string::npos) << run.out;
}

TEST(MoorpinProgram, a_file_that_is_no_scan_ends_autocad_with_minus_1001) {
  const ScratchFolder folder;
  const std::string notScan = folder.file("site.rcs");
  hosttest::writeFile(notScan, "plain text, not a scan");
  const hosttest::ProgramRun run = runProgram(kHost, {"/ld", kPlugin, "/MYRCS", notScan});
  // The expected status goes through hosttest::shownExitCode instead of being compared with -1001
  // directly, and no drawing may be written.
  EXPECT_EQ(run.exitCode, hosttest::shownExitCode(-1001));
  EXPECT_NE(run.out.find("\n✗ 附着超时 (已等待 15 秒)"), std::string::npos) << run.out;
  EXPECT_FALSE(hosttest::fileExists(folder.file("site.dwg")));
}

}  // namespace
