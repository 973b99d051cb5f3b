// Memory that runs out in the writer ends a run as memory running out anywhere does: with -7, the
// kit's reason on standard output, the error line after it, and the temporary folder as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramChild.h"
#include "ShadowMemory.h"

namespace {

using namespace veltrax::test;

using vxtest::kShadowMemory;

// Tiny voxels, most of one point or two: the writer's octree and voxels take several times the
// memory of the loaded points (40 bytes each), so that a cap well below the whole run's peak lets
// the loading through and stops the writer.
constexpr std::uint64_t kPoints = 600000;

struct Share {
  int numerator;
  int denominator;
};

class MemoryExhaustion : public ProgramRuns {
 protected:
  std::string writeSparse(const std::string& name, std::uint64_t count) const {
    const vxsample::LasSampleOptions options;
    vxsample::writeLasSample(at(name), options, count, vxsample::sparseCells(options, count));
    return at(name);
  }
};

TEST_F(MemoryExhaustion, allocation_failure_in_the_writer_gives_its_code_and_reason) {
  if (kShadowMemory) GTEST_SKIP() << "no address-space cap holds under a sanitizer's shadow memory";
  const std::string input = writeSparse("sparse.las", kPoints);
  // Without a cap the run succeeds: the caps are shares of the memory it held at its peak.
  const ChildRun whole = run({input, at("whole.rcs")});
  ASSERT_EQ(whole.exitCode, 0) << whole.out << whole.err;
  std::filesystem::remove(at("whole.rcs"));
  const rlim_t peak = static_cast<rlim_t>(whole.peakResidentKb) * 1024;
  // Loading holds the records (40 bytes a point) and the reader's buffer (no more than the file's
  // 34 bytes a point): every cap leaves twice that room, so that the writer is what finds none.
  const rlim_t loading = rlim_t{40 + 34} * kPoints;
  for (const Share share : {Share{2, 5}, Share{3, 5}}) {
    ChildLimits limits;
    limits.addressSpaceCap = peak * share.numerator / share.denominator;
    SCOPED_TRACE("cap of " + std::to_string(limits.addressSpaceCap >> 20) + " MiB");
    ASSERT_GT(limits.addressSpaceCap, 2 * loading);
    const ChildRun r = run({input, at("out.rcs")}, limits);
    ASSERT_FALSE(r.timedOut);
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status) << "\n" << r.err;
    EXPECT_EQ(r.exitCode, -7) << r.out << r.err;
    EXPECT_EQ(r.out, "Out of memory\n");
    const std::string errorLine = "Error: Memory allocation failed\n";
    ASSERT_GE(r.err.size(), errorLine.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - errorLine.size()), errorLine) << r.err;
    EXPECT_EQ(tempFiles(), std::vector<std::string>{}) << "the temporary folder is as the run found it";
    EXPECT_EQ(workFiles(), std::vector<std::string>{"sparse.las"}) << "nothing is left beside the output";
  }
}

}  // namespace
