// Memory follows the number of points, not how far they spread: a cloud scattered over
// 1000 km x 1000 km x 100 km puts nearly every point in a voxel of its own, and a whole
// conversion of it must fit in an address space far smaller than one full chunk of
// buffered records per voxel would take. The conversion runs in a child process whose
// address space is capped, so the cap touches nothing else.

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "KitInTempFolder.h"
#include "OdError.h"
#include "ShadowMemory.h"
#include "PointCloudConverterImpl.h"
#include "StaticModules.h"
#include "SyntheticDataSource.h"

namespace {

constexpr OdUInt64 kPoints = 30000;
// One chunk of 10,000 records per voxel would take 30,000 x 400 KB, about 12 GB.
constexpr rlim_t kAddressSpace = rlim_t{1} << 30;

enum ChildExit { kConverted = 0, kKitError = 1, kOtherError = 2 };

// No cap of the address space holds under a sanitizer's shadow memory: there the conversion runs
// without one.
using vxtest::kShadowMemory;

class SpreadCloudMemory : public KitInTempFolder {
 protected:
  void SetUp() override {
    odrxInitStaticModuleMap(staticModuleTable);
    KitInTempFolder::SetUp();
  }
};

OdPointCloudDataSourcePtr spreadCloud() {
  return SyntheticDataSource::create(kPoints, [](OdUInt64 i, OdRcsSourcePoint& point) {
    std::mt19937_64 random(i + 1);
    std::uniform_real_distribution<double> across(0.0, 1e6);
    point.x = across(random);
    point.y = across(random);
    point.z = across(random) * 0.1;
    point.intensity = static_cast<float>(i % 256);
    return true;
  });
}

// Converts in the child, under the cap where one can hold, and ends it with a ChildExit.
[[noreturn]] void convertUnderCap(const std::string& output) {
  if (!kShadowMemory) {
    mallopt(M_ARENA_MAX, 1);  // thread arenas would reserve address space the cap is not about
    const rlimit cap{kAddressSpace, kAddressSpace};
    setrlimit(RLIMIT_AS, &cap);
  }
  int result = kConverted;
  try {
    OdPointCloudConverterImpl converter(spreadCloud(), OdRcsWriteSettingsPtr(new OdRcsWriteSettings));
    converter.writeRcsFile(OdString(output.c_str(), CP_UTF_8), true);
  } catch (const OdError&) {
    result = kKitError;
  } catch (...) {
    result = kOtherError;
  }
  _exit(result);
}

TEST_F(SpreadCloudMemory, cloud_spread_over_1000_km_converts_within_a_capped_address_space) {
  const std::string output = folder() + "/spread.rcs";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) convertUnderCap(output);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the conversion ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), kConverted);
  EXPECT_TRUE(exists(OdString(output.c_str(), CP_UTF_8)));
}

}  // namespace
