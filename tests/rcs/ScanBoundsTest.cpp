/*
 * Tests the converter's octree step: the check on scan extents, the average spacing estimate, the
 * leaf size chosen from extent and spacing, and the root cube and voxels that follow. Most tests
 * skip reading a data source and set the state directly. They write one intake file to a temp
 * path, set extents through the probe and then call buildOctree. The others read a synthetic
 * source first. Failures are matched by exact error description, together with the absence of a
 * root and the temp files left behind.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "ConverterProbe.h"
#include "KitInTempFolder.h"
#include "SyntheticDataSource.h"
#include "TempPointFiles.h"

namespace {

using Probe = OdRcsConverterProbe;
// Sentinel spacing: the case's intake file then holds only the origin point, so no spacing can be
// sampled from it.
constexpr double kNotSampled = -1.0;

class ScanBounds : public KitInTempFolder {
 protected:
  // Each call replaces, and so destroys, the converter an earlier call returned, so references to
  // it must not be kept across calls.
  OdPointCloudConverterImpl& converter(bool estimateVoxelSize = true,
                                       const OdPointCloudDataSourcePtr& source = OdPointCloudDataSourcePtr()) {
    m_converter.reset(new OdPointCloudConverterImpl(source, writeSettings(0.0f, 100.0f, estimateVoxelSize)));
    return *m_converter;
  }

  // The state intake would leave: one intake file of these points, and these extents.
  OdPointCloudConverterImpl& afterIntake(bool estimateVoxelSize, const std::vector<OdRcsWorkPoint>& firstFile,
                                         const OdGeExtents3d& extents) {
    // Stands in for readDataSource. The points go only to the file, and the extents are set
    // separately from them, so a test can give extents that the points do not span.
    OdPointCloudConverterImpl& c = converter(estimateVoxelSize);
    const OdString path = odrcsNewTempFileName();
    writeIntakeFile(path, firstFile);
    Probe::intakeFileList(c).append(path);
    Probe::setExtents(c, extents);
    return c;
  }

  // Passes only if buildOctree throws an OdError whose description matches message exactly.
  // Success or another description fails the test, and any exception that is not an OdError
  // propagates.
  void expectFailure(OdPointCloudConverterImpl& c, const wchar_t* message) {
    try {
      c.buildOctree();
      ADD_FAILURE() << "buildOctree succeeded";
    } catch (const OdError& error) {
      EXPECT_EQ(error.description(), OdString(message));
    }
  }

  std::unique_ptr<OdPointCloudConverterImpl> m_converter;
};

struct LeafSizeCase {
  const char* name;
  // The extents run from the origin to (largest, largest/2, 0), so the half size is largest/2, for
  // example 50 for 100.
  double largest;       // largest extent m
  bool estimate;        // estimateVoxelSize before
  double spacing;       // of the first intake file; kNotSampled gives it a single point
  // Expected leaf size. Every voxel's side is 0.9 times it, for example 2.25 for the default 2.5.
  double leafSize;
  // Expected estimateVoxelSize after buildOctree, which can differ from estimate.
  bool estimateAfter;
  // Expected half side of the root cube, which is centred on the origin.
  double rootHalfSide;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const LeafSizeCase& c, std::ostream* os) { *os << c.name; }

class LeafSizeRule : public ScanBounds, public ::testing::WithParamInterface<LeafSizeCase> {};

TEST_P(LeafSizeRule, leaf_size_switch_and_root_cube_follow_the_extent_and_spacing) {
  const LeafSizeCase& c = GetParam();
  std::vector<OdRcsWorkPoint> firstFile{workPoint(0, 0, 0)};
  if (c.spacing != kNotSampled) firstFile.push_back(workPoint(c.spacing, 0, 0));
  OdPointCloudConverterImpl& conv =
      afterIntake(c.estimate, firstFile, OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(c.largest, c.largest / 2, 0)));
  conv.buildOctree();

  EXPECT_DOUBLE_EQ(Probe::leafSize(conv), c.leafSize);
  EXPECT_EQ(Probe::estimateVoxelSize(conv), c.estimateAfter);
  // In every case the half side is the voxel side times a power of two covering the half size. For
  // example, 72 = 2.25 × 32 for the default leaf over a half size of 50, and 471.42 = 235.71 × 2
  // for the clamped leaf 261.9.
  const OdGeExtents3d& cube = Probe::rootCube(conv);
  EXPECT_DOUBLE_EQ(cube.maxPoint().x, c.rootHalfSide);
  EXPECT_EQ(cube.minPoint(), OdGePoint3d(-cube.maxPoint().x, -cube.maxPoint().x, -cube.maxPoint().x));
  EXPECT_EQ(cube.maxPoint(), OdGePoint3d(cube.maxPoint().x, cube.maxPoint().x, cube.maxPoint().x));
  ASSERT_FALSE(Probe::voxels(conv).empty());
  for (const OdRcsNodeOfMainOctree* voxel : Probe::voxels(conv)) {
    const double side = voxel->box().maxPoint().x - voxel->box().minPoint().x;
    EXPECT_NEAR(side, 0.9 * c.leafSize, 1e-9 * c.rootHalfSide);
    // 235.71 is the largest side allowed: 0.9 times the clamped leaf size 261.9.
    EXPECT_LE(side, 235.71 + 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ScanBounds, LeafSizeRule,
    ::testing::Values(
        LeafSizeCase{"medium_cloud_keeps_the_default", 100, true, kNotSampled, 2.5, true, 72},
        LeafSizeCase{"fixed_size_is_a_fifth_of_the_half_size", 100, false, kNotSampled, 10.002, false, 72.0144},
        LeafSizeCase{"large_sparse_cloud_grows_its_voxels", 400, true, 0.1, 19.9, false, 286.56},
        LeafSizeCase{"very_large_sparse_cloud_is_clamped", 600, true, 0.1, 261.9, false, 471.42},
        LeafSizeCase{"very_large_dense_cloud_keeps_the_default", 600, true, 0.02, 2.5, true, 576},
        LeafSizeCase{"fixed_size_of_a_very_large_cloud_is_clamped", 600, false, kNotSampled, 261.9, false, 471.42},
        LeafSizeCase{"just_above_medium", 262, true, 0.1, 12.9, false, 185.76},
        LeafSizeCase{"small_dense_cloud_gets_fine_voxels", 1, true, 0.01, 0.102, true, 0.7344},
        LeafSizeCase{"small_cloud_at_the_spacing_limit_keeps_the_default", 1, true, 0.05, 2.5, true, 2.25},
        LeafSizeCase{"large_cloud_at_the_spacing_limit_keeps_the_default", 400, true, 0.05, 2.5, true, 288},
        LeafSizeCase{"half_size_131_is_not_sampled", 261.98, true, kNotSampled, 2.5, true, 144},
        LeafSizeCase{"half_size_1_25_is_not_sampled", 2.48, true, kNotSampled, 2.5, true, 2.25},
        LeafSizeCase{"single_point_with_fixed_size", 0, false, kNotSampled, 0.002, false, 0.0144},
        LeafSizeCase{"huge_sparse_cloud_is_clamped", 10000, true, 0.1, 261.9, false, 7542.72}),
    [](const ::testing::TestParamInfo<LeafSizeCase>& info) { return std::string(info.param.name); });

TEST_F(ScanBounds, single_point_cannot_give_a_spacing) {
  OdPointCloudConverterImpl& conv =
      afterIntake(true, {workPoint(5, 5, 5)}, OdGeExtents3d(OdGePoint3d(5, 5, 5), OdGePoint3d(5, 5, 5)));
  // With estimation on and extents of zero size, the single sample cannot give a spacing, and
  // buildOctree stops before creating a root.
  expectFailure(conv, L"Can't estimate average distance!");
  EXPECT_EQ(Probe::root(conv), nullptr);
  EXPECT_EQ(tempFiles().size(), 1u);  // the intake file only
}

TEST_F(ScanBounds, identical_points_away_from_the_origin_are_one_point_and_fail_the_estimate) {
  OdPointCloudConverterImpl& conv = converter(
      true, SyntheticDataSource::ofPositions({{50, 50, 50}, {50, 50, 50}, {50, 50, 50}}));
  // Reading the source fills the intake list that buildOctree needs, unlike the converter built by
  // afterIntake.
  conv.readDataSource();
  expectFailure(conv, L"Can't estimate average distance!");
}

TEST_F(ScanBounds, identical_points_at_the_origin_give_zero_spacing_and_fine_voxels) {
  OdPointCloudConverterImpl& conv =
      converter(true, SyntheticDataSource::ofPositions({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
  conv.readDataSource();
  conv.buildOctree();
  // Zero spacing here gives a leaf size of 0.002, and all three points land in one voxel.
  EXPECT_DOUBLE_EQ(Probe::leafSize(conv), 0.002);
  EXPECT_TRUE(Probe::estimateVoxelSize(conv));
  ASSERT_EQ(Probe::voxels(conv).size(), 1u);
  EXPECT_EQ(Probe::voxels(conv).front()->numPoints(), 3u);
}

TEST_F(ScanBounds, centre_translation_and_root_follow_the_extents) {
  OdPointCloudConverterImpl& conv = afterIntake(
      true, {workPoint(-3, 10, 100), workPoint(5, 30, 101)}, OdGeExtents3d(OdGePoint3d(-3, 10, 100), OdGePoint3d(5, 30, 101)));
  conv.buildOctree();
  // The centre is the midpoint of the extents: ((-3+5)/2, (10+30)/2, (100+101)/2) = (1, 20,
  // 100.5). The translation is that same centre.
  EXPECT_EQ(Probe::centre(conv), OdGePoint3d(1, 20, 100.5));
  EXPECT_EQ(Probe::translation(conv), OdGeVector3d(1, 20, 100.5));
  const OdRcsNodeOfMainOctree* root = Probe::root(conv);
  ASSERT_NE(root, nullptr);
  // The root's box is the root cube, at depth 0 with no parent. It is split rather than a leaf,
  // and it counts both points.
  EXPECT_EQ(root->box(), Probe::rootCube(conv));
  EXPECT_EQ(root->depth(), 0u);
  EXPECT_FALSE(root->isLeaf());
  EXPECT_EQ(root->parent(), nullptr);
  EXPECT_EQ(root->numPoints(), 2u);
}

TEST_F(ScanBounds, empty_intake_list_fails_before_anything) {
  OdPointCloudConverterImpl& conv = converter();
  // With no intake file at all, the emptiness check fails first, before any bounds or spacing
  // check.
  expectFailure(conv, L"Data source parsing result is empty!");
  EXPECT_EQ(Probe::root(conv), nullptr);
}

TEST_F(ScanBounds, source_without_accepted_points_fails_the_bounds_check) {
  OdPointCloudConverterImpl& conv = converter(
      true, SyntheticDataSource::create(4, [](OdUInt64, OdRcsSourcePoint&) { return false; }));
  conv.readDataSource();
  // A source whose every point is rejected fails the bounds check, not the emptiness check.
  expectFailure(conv, L"Scan bounds error!");
  EXPECT_EQ(Probe::root(conv), nullptr);
}

struct BoundsCase {
  const char* name;
  int coordinate;  // 0-2 minimum x, y, z; 3-5 maximum x, y, z
  double value;
  bool accepted;
};
void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

class BoundsCheck : public ScanBounds, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(BoundsCheck, every_extent_coordinate_must_stay_below_1e10) {
  const BoundsCase& c = GetParam();
  // Starts from a small box around the origin and pushes one coordinate to the case's value.
  double values[6] = {-1, -1, -1, 1, 1, 1};
  values[c.coordinate] = c.value;
  // Estimation is off, so the single point never needs a spacing and only the bounds decide the
  // outcome.
  OdPointCloudConverterImpl& conv =
      afterIntake(false, {workPoint(0, 0, 0)},
                  OdGeExtents3d(OdGePoint3d(values[0], values[1], values[2]), OdGePoint3d(values[3], values[4], values[5])));
  if (c.accepted) {
    conv.buildOctree();
    EXPECT_NE(Probe::root(conv), nullptr);
  } else {
    expectFailure(conv, L"Scan bounds error!");
    EXPECT_EQ(Probe::root(conv), nullptr);
    // A rejected scan leaves only the intake file.
    EXPECT_EQ(tempFiles().size(), 1u);
  }
}

// A magnitude of exactly 1e10 on any of the six coordinates is rejected, for minimum and maximum
// alike, as is a NaN. 9.999e9 passes.
INSTANTIATE_TEST_SUITE_P(
    ScanBounds, BoundsCheck,
    ::testing::Values(BoundsCase{"min_x_at_limit", 0, -1e10, false}, BoundsCase{"min_y_at_limit", 1, -1e10, false},
                      BoundsCase{"min_z_at_limit", 2, -1e10, false}, BoundsCase{"max_x_at_limit", 3, 1e10, false},
                      BoundsCase{"max_y_at_limit", 4, 1e10, false}, BoundsCase{"max_z_at_limit", 5, 1e10, false},
                      BoundsCase{"max_z_nan", 5, std::numeric_limits<double>::quiet_NaN(), false},
                      BoundsCase{"max_x_just_inside", 3, 9.999e9, true},
                      BoundsCase{"min_y_just_inside", 1, -9.999e9, true}),
    [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });

TEST_F(ScanBounds, spacing_uses_the_first_ten_records_of_the_first_file_only) {
  OdPointCloudConverterImpl& conv = converter();
  std::vector<OdRcsWorkPoint> first;
  for (int i = 0; i < 10; ++i) first.push_back(workPoint(i * 2.0, 0, 0));
  first.push_back(workPoint(1000, 0, 0));  // the eleventh is not sampled
  const OdString firstPath = odrcsNewTempFileName();
  writeIntakeFile(firstPath, first);
  const OdString secondPath = odrcsNewTempFileName();
  writeIntakeFile(secondPath, {workPoint(0, 0, 0), workPoint(500, 0, 0)});
  Probe::intakeFileList(conv).append(firstPath);
  Probe::intakeFileList(conv).append(secondPath);

  double spacing = 0.0;
  ASSERT_TRUE(conv.estimateAverageSpacing(spacing));
  // Ten points 2 apart give nine gaps of 2, so the average is 2. The eleventh point at 1000, or
  // the second file's gap of 500, would raise it if either were sampled.
  EXPECT_DOUBLE_EQ(spacing, 2.0);
}

TEST_F(ScanBounds, unusable_coordinates_count_as_zero_in_the_spacing) {
  OdPointCloudConverterImpl& conv = converter();
  const OdString path = odrcsNewTempFileName();
  // NaN and infinity are read as 0, so the points become (3,0,0), (0,0,4) and (0,0,0).
  writeIntakeFile(path, {workPoint(3, 0, 0), workPoint(std::numeric_limits<double>::quiet_NaN(), 0, 4),
                         workPoint(0, std::numeric_limits<double>::infinity(), 0)});
  Probe::intakeFileList(conv).append(path);
  double spacing = 0.0;
  ASSERT_TRUE(conv.estimateAverageSpacing(spacing));
  EXPECT_DOUBLE_EQ(spacing, (5.0 + 4.0) / 2);  // (3,0,0)-(0,0,4), then (0,0,4)-(0,0,0)
}

TEST_F(ScanBounds, spacing_needs_two_points_and_is_left_alone_without_them) {
  OdPointCloudConverterImpl& conv = converter();
  double spacing = 7.0;
  EXPECT_FALSE(conv.estimateAverageSpacing(spacing));  // no intake file at all
  const OdString path = odrcsNewTempFileName();
  writeIntakeFile(path, {workPoint(1, 2, 3)});
  Probe::intakeFileList(conv).append(path);
  EXPECT_FALSE(conv.estimateAverageSpacing(spacing));
  // A failed estimate leaves the output at its earlier value of 7.
  EXPECT_EQ(spacing, 7.0);
}

}  // namespace
