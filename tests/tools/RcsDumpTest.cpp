/*
 * Runs the built rcsdump program on handmade RCS files in a temporary folder of each test's own,
 * checking its exit codes and output. A valid scan is summarised, and its points are listed on
 * request. A head total that disagrees with the points exits 3, a file that is no scan exits 2 and
 * is named, and no arguments exit 1 with the usage.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "HandmadeRcs.h"
#include "TempFolder.h"

namespace {

const std::string kProgram = std::string(VX_BINARY_DIR) + "/tools/rcsread/rcsdump";

struct DumpRun {
  int exitCode = -1;
  std::string output;
};

// Runs the program through the shell with standard error folded into the output and reads all of
// it; exitCode stays -1 when the pipe cannot be opened or the program does not exit normally.
DumpRun runDump(const std::string& arguments) {
  DumpRun run;
  FILE* const pipe = ::popen((kProgram + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class RcsDump : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return m_temp.path() + "/" + name; }

 private:
  vxtest::TempFolder m_temp{"rcsdump-test"};
};

TEST_F(RcsDump, summarises_a_scan_and_lists_its_points_on_request) {
  HandmadeRcs rcs;
  HandmadeVoxel v;
  v.leaves = {2};
  v.levels = 1;
  // One inner count and two points give 12 bytes of structure words; the second point's normal
  // 16224 is the one counted as without normal.
  v.inner = {1};
  v.points = {packedRecord(1, 2, 3, 0x11223344u, 1325), packedRecord(4, 5, 6, 0, 16224)};
  rcs.voxels = {v};
  rcs.totalPoints = 2;
  rcs.writeTo(file("scan.rcs"));

  const DumpRun summary = runDump(file("scan.rcs"));
  EXPECT_EQ(summary.exitCode, 0) << summary.output;
  EXPECT_NE(summary.output.find("total points: 2"), std::string::npos) << summary.output;
  EXPECT_NE(summary.output.find("points read: 2, without normal: 1"), std::string::npos) << summary.output;
  EXPECT_NE(summary.output.find("section 1 (point data)"), std::string::npos) << summary.output;

  const DumpRun listing = runDump(file("scan.rcs") + " --points");
  EXPECT_EQ(listing.exitCode, 0);
  // The colour stored as 11 22 33 44 is listed as rgb 68 51 34 and intensity 17, which are the
  // bytes 0x44, 0x33, 0x22 and 0x11.
  EXPECT_NE(listing.output.find("rgb 68 51 34 intensity 17 normal 1325"), std::string::npos) << listing.output;
}

TEST_F(RcsDump, flags_a_total_that_disagrees_with_the_points) {
  HandmadeRcs rcs;
  HandmadeVoxel v;
  v.points = {packedRecord(1, 2, 3, 0, 0)};
  v.leaves = {1};
  rcs.voxels = {v};
  // The head claims 5 points while its one voxel holds 1.
  rcs.totalPoints = 5;
  rcs.writeTo(file("scan.rcs"));
  const DumpRun run = runDump(file("scan.rcs"));
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.output.find("problem: 1 points read, header says 5"), std::string::npos) << run.output;
}

TEST_F(RcsDump, names_a_file_that_is_no_scan_and_explains_its_usage) {
  {
    std::ofstream out(file("notes.txt"));
    out << "hello";
  }
  const DumpRun bad = runDump(file("notes.txt"));
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.output.find(file("notes.txt")), std::string::npos) << bad.output;
  // An empty argument list runs the program alone.
  const DumpRun usage = runDump("");
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_NE(usage.output.find("Usage:"), std::string::npos);
}

}  // namespace
