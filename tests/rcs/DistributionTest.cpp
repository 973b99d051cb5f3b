/*
 * Tests the converter's distribution step, where buildOctree reads the intake files back and
 * writes each point to the voxel file of its octree leaf. On the way it centres the point on the
 * scan's centre and puts the intensity byte in the colour's top byte. The Distribution fixture
 * builds a converter over a synthetic source, and OdRcsConverterProbe reads and sets its internal
 * state, such as the voxel list, extents and intensity range. The cases cover the intensity byte,
 * the intensity window and the deletion of intake files. They also cover the order of the voxel
 * list, the splitting of voxels at the split threshold and the merging of near duplicates inside a
 * split.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "ConverterProbe.h"
#include "FileSizeLimit.h"
#include "KitInTempFolder.h"
#include "OdErrorTypes.h"
#include "SyntheticDataSource.h"
#include "TempPointFiles.h"

namespace {

using Probe = OdRcsConverterProbe;
// Point count at which a voxel is split; the SplitThreshold cases check one point below it and
// exactly at it.
constexpr OdUInt64 kSplit = OdPointCloudConverterImpl::kSplitThreshold;

// A scan from (-100, -100, -100) to (100, 100, 100): centre 0, so local coordinates equal the
// source's; leaf size 2.5, root half-side 144 and voxels of side 2.25 at depth 7, one of them
// [0, 2.25] on every axis. The first corner comes first, then the cluster, then the far corner.
OdPointCloudDataSourcePtr scanWithCluster(OdUInt64 clusterSize, std::function<OdGePoint3d(OdUInt64)> cluster) {
  // The source delivers clusterSize + 2 points: index 0 is the first corner, indices 1 to
  // clusterSize call cluster with 0 to clusterSize - 1, and the last index is the far corner, so
  // the corners fix the extents whatever the cluster holds inside them.
  return SyntheticDataSource::create(clusterSize + 2, [clusterSize, cluster](OdUInt64 i, OdRcsSourcePoint& point) {
    const OdGePoint3d p = i == 0 ? OdGePoint3d(-100, -100, -100)
                          : i <= clusterSize ? cluster(i - 1)
                                             : OdGePoint3d(100, 100, 100);
    point.x = p.x;
    point.y = p.y;
    point.z = p.z;
    return true;
  });
}

// Puts every cluster point at the origin, so all of them fall in the voxel [0, 2.25] and in the
// same octant at every depth below it.
OdGePoint3d atOrigin(OdUInt64) { return OdGePoint3d(0, 0, 0); }

// Fixture that owns one converter at a time and checks the voxel files it leaves in the fixture's
// temporary folder.
class Distribution : public KitInTempFolder {
 protected:
  OdPointCloudConverterImpl& converter(const OdPointCloudDataSourcePtr& source,
                                       OdRcsWriteSettingsPtr settings = writeSettings()) {
    // Replacing the pointer destroys the previous converter, so m_converter, and with it voxelList
    // and the probe calls, always refers to the latest one.
    m_converter.reset(new OdPointCloudConverterImpl(source, settings));
    // These are about the voxel files themselves.
    OdRcsConverterProbe::holdNothingInMemory(*m_converter);
    return *m_converter;
  }

  OdPointCloudConverterImpl& built(const OdPointCloudDataSourcePtr& source,
                                   OdRcsWriteSettingsPtr settings = writeSettings()) {
    OdPointCloudConverterImpl& c = converter(source, settings);
    // readDataSource must run first: it writes the intake files and sets the extents and intensity
    // range that buildOctree uses; tests that skip it set all three by hand.
    c.readDataSource();
    c.buildOctree();
    return c;
  }

  // Copies the converter's voxel list so tests can index it; the order is the list's own, which
  // the tests check follows the order in which points first reach each voxel.
  std::vector<const OdRcsNodeOfMainOctree*> voxelList() const {
    const OdRcsVoxelList& voxels = Probe::voxels(*m_converter);
    return std::vector<const OdRcsNodeOfMainOctree*>(voxels.begin(), voxels.end());
  }

  // The temporary folder holds exactly the voxel files of the list.
  void expectOnlyVoxelFiles() {
    std::vector<std::string> expected;
    for (const OdRcsNodeOfMainOctree* voxel : voxelList()) {
      const std::string path = voxel->filePath().toUtf8();
      // Keeps only the name after the last '/', since tempFiles() lists file names, not paths.
      expected.push_back(path.substr(path.rfind('/') + 1));
      // A voxel file holds exactly numPoints fixed-size work point records and nothing else.
      EXPECT_EQ(sizeOf(voxel->filePath()), voxel->numPoints() * kRcsWorkPointSize);
    }
    // Sorted so that the order-sensitive comparison does not depend on the order of the voxel
    // list.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tempFiles(), expected);
  }

  std::unique_ptr<OdPointCloudConverterImpl> m_converter;
};

// One intensityByte case: the scan's range is set to [minimum, maximum], and intensity must map to
// byte.
struct IntensityCase {
  const char* name;
  float minimum;
  float maximum;
  float intensity;
  int byte;
};
// Lets gtest print the case by its name instead of as raw bytes.
void PrintTo(const IntensityCase& c, std::ostream* os) { *os << c.name; }

class IntensityByte : public Distribution, public ::testing::WithParamInterface<IntensityCase> {};

// The cases fit (intensity - minimum) / (maximum - minimum) × 255 with the fraction cut off: for
// "middle", (3 + 7) / 20 × 255 = 127.5 gives 127, and 1 in the range 0..3 gives 85; values below
// the range and NaN give 0, and a range of zero width gives 255.
TEST_P(IntensityByte, intensity_is_scaled_to_the_range_of_the_scan) {
  const IntensityCase& c = GetParam();
  // A null source is enough, since only the intensity range set below is used.
  OdPointCloudConverterImpl& conv = converter(OdPointCloudDataSourcePtr());
  Probe::setIntensityRange(conv, c.minimum, c.maximum);
  EXPECT_EQ(Probe::intensityByte(conv, c.intensity), c.byte);
}

INSTANTIATE_TEST_SUITE_P(
    Distribution, IntensityByte,
    ::testing::Values(IntensityCase{"minimum_gives_0", -7, 13, -7, 0}, IntensityCase{"maximum_gives_255", -7, 13, 13, 255},
                      IntensityCase{"middle", -7, 13, 3, 127}, IntensityCase{"byte_127", 0, 255, 127, 127},
                      IntensityCase{"byte_128", 0, 255, 128, 128}, IntensityCase{"fraction_is_cut_off", 0, 255, 100.9f, 100},
                      IntensityCase{"third_of_the_range", 0, 3, 1, 85},
                      IntensityCase{"equal_intensities_give_255", 5, 5, 5, 255},
                      IntensityCase{"below_the_range_gives_0", 10, 20, 9, 0},
                      IntensityCase{"nan_gives_0", 0, 255, std::numeric_limits<float>::quiet_NaN(), 0}),
    [](const ::testing::TestParamInfo<IntensityCase>& info) { return std::string(info.param.name); });

// Worked example: the extents run from (10, 20, 30) to (12, 24, 36), so the centre is (11, 22, 33)
// and the first point is stored as (-1, -2, -3); intensities 10, 15 and 20 span the range and give
// bytes 0, 127 and 255 in the colour's top byte.
TEST_F(Distribution, voxel_files_hold_centred_points_with_the_intensity_byte_over_the_colour) {
  built(SyntheticDataSource::of({sourcePoint(10, 20, 30, 10.0f, 0x00332211u), sourcePoint(12, 24, 36, 20.0f, 0xFF665544u),
                                 sourcePoint(11, 22, 33, 15.0f, 0x7F998877u)}));
  EXPECT_EQ(Probe::centre(*m_converter), OdGePoint3d(11, 22, 33));
  std::vector<OdRcsWorkPoint> all;
  for (const OdRcsNodeOfMainOctree* voxel : voxelList()) {
    const std::vector<OdRcsWorkPoint> points = readVoxelFile(voxel->filePath());
    all.insert(all.end(), points.begin(), points.end());
  }
  ASSERT_EQ(all.size(), 3u);
  std::sort(all.begin(), all.end(), [](const OdRcsWorkPoint& a, const OdRcsWorkPoint& b) { return a.x < b.x; });
  EXPECT_EQ(all[0].x, -1.0);
  EXPECT_EQ(all[0].y, -2.0);
  EXPECT_EQ(all[0].z, -3.0);
  EXPECT_EQ(all[0].color, 0x00332211u);  // minimum intensity: byte 0
  EXPECT_EQ(all[1].x, 0.0);
  EXPECT_EQ(all[1].color, 0x7F998877u);  // 127, in place of the source's alpha
  EXPECT_EQ(all[2].x, 1.0);
  EXPECT_EQ(all[2].color, 0xFF665544u);
  EXPECT_EQ(all[2].intensity, 20.0f);  // the float intensity travels unchanged
  expectOnlyVoxelFiles();              // the intake file is gone
  // The converter's list still names the one intake file that buildOctree deleted.
  EXPECT_EQ(Probe::intakeFiles(*m_converter).size(), 1u);
}

// writeSettings(50, 100) keeps intensities from 50% to 100% of the range 0..255: 127 is about
// 49.8% and is dropped, while 128 is about 50.2% and is kept; the root's count shows that dropped
// points are never counted.
TEST_F(Distribution, intensity_window_drops_points_before_they_are_counted) {
  built(SyntheticDataSource::of({sourcePoint(0, 0, 0, 0.0f), sourcePoint(1, 0, 0, 127.0f), sourcePoint(2, 0, 0, 128.0f),
                                 sourcePoint(3, 0, 0, 255.0f)}),
        writeSettings(50.0f, 100.0f));
  EXPECT_EQ(Probe::root(*m_converter)->numPoints(), 2u);
  std::vector<float> kept;
  for (const OdRcsNodeOfMainOctree* voxel : voxelList())
    for (const OdRcsWorkPoint& point : readVoxelFile(voxel->filePath())) kept.push_back(point.intensity);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<float>{128.0f, 255.0f}));
}

// Both points have intensity 7, so the range has zero width and each point counts as 100%, above
// the window's top of 99.9%: nothing is kept, the root stays without children and no file is made.
TEST_F(Distribution, equal_intensities_are_100_percent_and_a_lower_maximum_drops_them_all) {
  built(SyntheticDataSource::of({sourcePoint(0, 0, 0, 7.0f), sourcePoint(5, 5, 5, 7.0f)}), writeSettings(0.0f, 99.9f));
  EXPECT_EQ(Probe::root(*m_converter)->numPoints(), 0u);
  EXPECT_TRUE(voxelList().empty());
  EXPECT_FALSE(Probe::root(*m_converter)->hasChildren());
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(Distribution, every_intake_file_is_deleted_including_an_empty_one) {
  OdPointCloudConverterImpl& conv = converter(OdPointCloudDataSourcePtr());
  // The intake files are made by hand, without readDataSource, so the extents and intensity range
  // are set through the probe below; the second file has no records.
  const OdString withPoints = odrcsNewTempFileName();
  writeIntakeFile(withPoints, {workPoint(-1, -1, -1), workPoint(1, 1, 1)});
  const OdString empty = odrcsNewTempFileName();
  writeIntakeFile(empty, {});
  Probe::intakeFileList(conv).append(withPoints);
  Probe::intakeFileList(conv).append(empty);
  Probe::setExtents(conv, OdGeExtents3d(OdGePoint3d(-1, -1, -1), OdGePoint3d(1, 1, 1)));
  Probe::setIntensityRange(conv, 255.0f, 255.0f);
  conv.buildOctree();
  EXPECT_FALSE(exists(withPoints));
  EXPECT_FALSE(exists(empty));
  // The points at (-1, -1, -1) and (1, 1, 1) fall in two different voxels.
  EXPECT_EQ(voxelList().size(), 2u);
  expectOnlyVoxelFiles();
}

TEST_F(Distribution, missing_intake_file_stops_the_step_and_leaves_what_was_written) {
  OdPointCloudConverterImpl& conv = converter(OdPointCloudDataSourcePtr());
  const OdString first = odrcsNewTempFileName();
  writeIntakeFile(first, {workPoint(-1, -1, -1), workPoint(1, 1, 1)});
  Probe::intakeFileList(conv).append(first);
  Probe::intakeFileList(conv).append(odrcsNewTempFileName());  // never written
  Probe::setExtents(conv, OdGeExtents3d(OdGePoint3d(-1, -1, -1), OdGePoint3d(1, 1, 1)));
  // The first listed file is distributed and deleted before the unwritten second name throws; the
  // two voxels made from the first file keep their files.
  EXPECT_THROW(conv.buildOctree(), OdError_FileNotFound);
  EXPECT_FALSE(exists(first));
  EXPECT_EQ(voxelList().size(), 2u);
  expectOnlyVoxelFiles();
}

TEST_F(Distribution, voxels_are_listed_in_the_order_points_first_reach_them) {
  // (50, 50, 50) and (50.1, 50, 50) share a voxel: with the root's lower corner at -144 and side
  // 2.25, x gives floor(194 / 2.25) = 86 and floor(194.1 / 2.25) = 86, and y and z are equal, so
  // the five points fill four voxels.
  built(SyntheticDataSource::ofPositions({{-100, -100, -100}, {50, 50, 50}, {-10, 20, 0}, {50.1, 50, 50}, {100, 100, 100}}));
  const std::vector<const OdRcsNodeOfMainOctree*> voxels = voxelList();
  ASSERT_EQ(voxels.size(), 4u);
  EXPECT_TRUE(voxels[0]->pointBox().contains(OdGePoint3d(-100, -100, -100)));
  EXPECT_TRUE(voxels[1]->pointBox().contains(OdGePoint3d(50.1, 50, 50)));
  EXPECT_EQ(voxels[1]->numPoints(), 2u);
  EXPECT_TRUE(voxels[2]->pointBox().contains(OdGePoint3d(-10, 20, 0)));
  EXPECT_TRUE(voxels[3]->pointBox().contains(OdGePoint3d(100, 100, 100)));
  for (const OdRcsNodeOfMainOctree* voxel : voxels) {
    EXPECT_TRUE(voxel->isLeaf());
    EXPECT_EQ(voxel->depth(), 7u);
    // Side of a depth-7 voxel: 288 / 2^7 = 2.25.
    EXPECT_NEAR(voxel->box().maxPoint().x - voxel->box().minPoint().x, 2.25, 1e-12);
    // Every voxel's points lie in its cube.
    EXPECT_TRUE(voxel->box().contains(voxel->pointBox().minPoint()));
    EXPECT_TRUE(voxel->box().contains(voxel->pointBox().maxPoint()));
  }
  expectOnlyVoxelFiles();
}

// Number of coincident points in the cluster, and the count and depth that the leaf holding them
// must end with.
struct ThresholdCase {
  const char* name;
  OdUInt64 coincident;  // points at the origin
  OdUInt64 clusterVoxelPoints;
  OdUInt32 clusterVoxelDepth;
};
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class SplitThreshold : public Distribution, public ::testing::WithParamInterface<ThresholdCase> {};

// Coincident points go into one octant at every level: at depth 7 the split merges nothing, at
// depth 8 its only child is merged to one point per batch of 1000.
TEST_P(SplitThreshold, only_a_voxel_of_524287_points_or_more_is_split) {
  const ThresholdCase& c = GetParam();
  built(scanWithCluster(c.coincident, atOrigin));
  const std::vector<const OdRcsNodeOfMainOctree*> voxels = voxelList();
  ASSERT_EQ(voxels.size(), 3u);
  // Below the threshold the cluster's voxel stays second in the list; once it is split, it leaves
  // the list and its leaf descendant follows the far corner's voxel, at index 2.
  const OdRcsNodeOfMainOctree* cluster = c.clusterVoxelDepth == 7 ? voxels[1] : voxels[2];
  EXPECT_EQ(cluster->numPoints(), c.clusterVoxelPoints);
  EXPECT_EQ(cluster->depth(), c.clusterVoxelDepth);
  EXPECT_TRUE(cluster->isLeaf());
  for (const OdRcsNodeOfMainOctree* voxel : voxels) EXPECT_LT(voxel->numPoints(), kSplit);
  expectOnlyVoxelFiles();
}

// At the threshold the depth-7 voxel splits into one child that keeps every point, and that child
// is split again; this second split merges to one point per batch of 1000, and the expected 525
// points at depth 9 are one per batch.
INSTANTIATE_TEST_SUITE_P(Distribution, SplitThreshold,
                         ::testing::Values(ThresholdCase{"just_below", kSplit - 1, kSplit - 1, 7},
                                           ThresholdCase{"at_the_threshold", kSplit, 525, 9}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.name); });

TEST_F(Distribution, split_into_one_octant_merges_only_from_depth_8) {
  built(scanWithCluster(kSplit, atOrigin));
  // Index 2, because the voxels of the first and far corners come first.
  const OdRcsNodeOfMainOctree* merged = voxelList().at(2);
  ASSERT_EQ(merged->depth(), 9u);
  // The depth-9 leaf's parent and grandparent are the two voxels that were split.
  const auto* middle = static_cast<const OdRcsNodeOfMainOctree*>(merged->parent());
  const auto* first = static_cast<const OdRcsNodeOfMainOctree*>(middle->parent());
  EXPECT_EQ(first->depth(), 7u);
  EXPECT_EQ(middle->depth(), 8u);
  EXPECT_FALSE(first->isLeaf());
  EXPECT_FALSE(middle->isLeaf());
  EXPECT_EQ(first->numPoints(), kSplit);  // split voxels keep their counts
  EXPECT_EQ(middle->numPoints(), kSplit);
  EXPECT_EQ(middle->child(0), merged);
  EXPECT_EQ(merged->pointBox().minPoint(), OdGePoint3d(0, 0, 0));
  const std::vector<OdRcsWorkPoint> points = readVoxelFile(merged->filePath());
  ASSERT_EQ(points.size(), 525u);
  // Cluster points carry the default white colour and intensity 255, the scan's only intensity, so
  // the byte is 255 and the colour stays 0xFFFFFFFF.
  for (const OdRcsWorkPoint& point : points) EXPECT_EQ(point.color, 0xFFFFFFFFu);
}

// A point is dropped only when it is near an earlier surviving point of its batch of 1000.
TEST_F(Distribution, merge_keeps_points_not_near_an_earlier_survivor_of_their_batch) {
  // Each batch of 1000 starts 1000 mod 6 = 4 places further on in the cycle, so batches start at
  // offsets 0, 4 and 2 in turn; 0.0004 counts as near and 0.0008 does not, so they keep 3, 3 and 2
  // points, and 525 batches give 175 × 8 = 1400.
  const OdGePoint3d cycle[6] = {{0, 0, 0}, {0, 0.01, 0}, {0.0004, 0, 0}, {0, 0.01, 0}, {0.0008, 0, 0}, {0, 0.01, 0}};
  built(scanWithCluster(kSplit, [&cycle](OdUInt64 i) { return cycle[i % 6]; }));
  const OdRcsNodeOfMainOctree* merged = voxelList().at(2);
  ASSERT_EQ(merged->depth(), 9u);
  // Batches starting at A or C keep A, F and C; those starting at B keep B and F.
  EXPECT_EQ(merged->numPoints(), 1400u);
  EXPECT_EQ(merged->pointBox().maxPoint(), OdGePoint3d(0.0008, 0.01, 0));
  const std::vector<OdRcsWorkPoint> points = readVoxelFile(merged->filePath());
  ASSERT_EQ(points.size(), 1400u);
  EXPECT_EQ(points[0].x, 0.0);   // first batch: A, F, C
  EXPECT_EQ(points[1].y, 0.01);
  EXPECT_EQ(points[2].x, 0.0008);
  EXPECT_EQ(points[3].x, 0.0008);  // second batch starts at C: C, F, A
  EXPECT_EQ(points[4].y, 0.01);
  EXPECT_EQ(points[5].x, 0.0);
  expectOnlyVoxelFiles();
}

TEST_F(Distribution, merge_that_cannot_write_its_survivors_fails_and_keeps_the_old_file) {
  OdPointCloudConverterImpl& conv = converter(SyntheticDataSource::ofPositions({}));
  OdRcsNodeOfMainOctree child;
  child.setFilePath(odrcsNewTempFileName());
  // Three records at three distinct positions, none near another, so the merge has to rewrite all
  // three.
  writeVoxelFile(child.filePath(), {workPoint(0, 0, 0), workPoint(1, 0, 0), workPoint(2, 0, 0)});
  child.setNumPoints(3);
  const OdString oldPath = child.filePath();
  // The three survivors would take 120 bytes.
  EXPECT_EQ(FileSizeLimit::codeRaisedUnder(100, [&] { Probe::mergeNearDuplicates(conv, &child); }),
            eFileWriteError);
  // After the failure the voxel keeps its path, and the old file still holds all three records.
  EXPECT_EQ(child.filePath().toUtf8(), oldPath.toUtf8());
  EXPECT_EQ(readVoxelFile(oldPath).size(), 3u);
}

// A grid over the voxel [0, 2.25]^3, after one point in octant 5 and one in octant 2.
OdGePoint3d gridAfterTwo(OdUInt64 i) {
  // These two points set the order in which octants 5 and 2 are reached before the grid starts in
  // octant 0; with x in bit 0, y in bit 1 and z in bit 2 of the octant, (2, 0.5, 2) is 1 + 4 = 5
  // and (0.5, 2, 0.5) is 2.
  if (i == 0) return OdGePoint3d(2.0, 0.5, 2.0);
  if (i == 1) return OdGePoint3d(0.5, 2.0, 0.5);
  const OdUInt64 g = i - 2;
  const double step = 0.0271;
  // 81 steps of 0.0271 per axis, x fastest, run from 0.01 to 0.01 + 80 × 0.0271 = 2.178, inside
  // the voxel; the half-way mark 1.125 falls between steps 41 and 42.
  return OdGePoint3d(0.01 + step * static_cast<double>(g % 81), 0.01 + step * static_cast<double>(g / 81 % 81),
                     0.01 + step * static_cast<double>(g / 6561));
}

TEST_F(Distribution, split_children_follow_the_other_voxels_in_the_order_points_reach_them) {
  // 2 + 531441 = 531443 points in one depth-7 voxel, which the test expects to be split.
  const OdUInt64 clusterSize = 2 + 81 * 81 * 81;
  built(scanWithCluster(clusterSize, gridAfterTwo));
  const std::vector<const OdRcsNodeOfMainOctree*> voxels = voxelList();
  ASSERT_EQ(voxels.size(), 10u);
  EXPECT_TRUE(voxels[0]->pointBox().contains(OdGePoint3d(-100, -100, -100)));
  EXPECT_TRUE(voxels[1]->pointBox().contains(OdGePoint3d(100, 100, 100)));
  const auto* split = static_cast<const OdRcsNodeOfMainOctree*>(voxels[2]->parent());
  EXPECT_FALSE(split->isLeaf());
  EXPECT_EQ(split->numPoints(), clusterSize);
  // After 5 and 2, the grid's first row reaches octants 0 and then 1, the rows past y = 1.125
  // reach 3, and the layers past z = 1.125 reach 4, 6 and 7.
  const OdUInt8 reachOrder[8] = {5, 2, 0, 1, 3, 4, 6, 7};
  OdUInt64 total = 0;
  for (int k = 0; k < 8; ++k) {
    const OdRcsNodeOfMainOctree* child = voxels[2 + k];
    EXPECT_EQ(split->child(reachOrder[k]), child) << "child " << k;
    EXPECT_EQ(child->depth(), 8u);
    EXPECT_TRUE(child->isLeaf());
    EXPECT_NEAR(child->box().maxPoint().x - child->box().minPoint().x, 1.125, 1e-12);
    total += child->numPoints();
  }
  EXPECT_EQ(total, clusterSize);  // no merge at depth 7
  // The split voxel's own file is gone once its records are in its children's files.
  EXPECT_FALSE(exists(split->filePath()));
  const std::vector<OdRcsWorkPoint> first = readVoxelFile(voxels[2]->filePath());
  // The child for octant 5 starts with the first cluster point, (2, 0.5, 2).
  EXPECT_EQ(first.at(0).x, 2.0);  // records keep their order
  EXPECT_EQ(first.at(0).z, 2.0);
  expectOnlyVoxelFiles();
}

TEST_F(Distribution, split_of_more_than_two_million_points_reads_in_batches) {
  const OdUInt64 clusterSize = 2000100;
  built(scanWithCluster(clusterSize, atOrigin));
  // With 2000102 points the intake writes two files.
  EXPECT_EQ(Probe::intakeFiles(*m_converter).size(), 2u);
  const std::vector<const OdRcsNodeOfMainOctree*> voxels = voxelList();
  ASSERT_EQ(voxels.size(), 3u);
  const OdRcsNodeOfMainOctree* merged = voxels[2];
  EXPECT_EQ(merged->depth(), 9u);
  // 2000100 points in batches of 1000 make 2000 full batches and one batch of 100, each merged to
  // a single point: 2001.
  EXPECT_EQ(merged->numPoints(), 2001u);  // one per batch of 1000
  EXPECT_EQ(static_cast<const OdRcsNodeOfMainOctree*>(merged->parent())->numPoints(), clusterSize);
  expectOnlyVoxelFiles();
}

}  // namespace
