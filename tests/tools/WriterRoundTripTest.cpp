/*
 * Runs odrcsWriteScanFile on voxels built with BuiltVoxels and checks the result with RcsReader.
 * The first test checks the header and properties, each voxel record against its node, and every
 * point's offsets, world position, colour and normal. The second checks that an empty voxel list
 * gives a file holding only the head, the voxel count and the properties section. Both go through
 * writeScan, which fills an OdRcsScanSummary and writes scan.rcs into the kit's temporary folder.
 */
#include <gtest/gtest.h>

#include <regex>

#include "BuiltVoxels.h"
#include "KitInTempFolder.h"
#include "RcsReader.h"
#include "ScanDatabase.h"

namespace {

// What the scan-file step writes, read back by the independent reader.
class WriterRoundTrip : public KitInTempFolder {
 protected:
  std::string outputPath() const { return folder() + "/scan.rcs"; }

  // The summary points at the fixture's voxel list, which has to be filled before this call.
  // estimated chooses the header's estimation value: false gives 1, true gives 2.
  void writeScan(bool estimated) {
    OdRcsScanSummary summary;
    summary.translation = OdGeVector3d(500000.25, 4200000.5, 120.75);
    summary.extents = OdGeExtents3d(OdGePoint3d(499990.0, 4199990.0, 100.0), OdGePoint3d(500010.5, 4200011.0, 141.5));
    summary.rootCube = OdGeExtents3d(OdGePoint3d(-36, -36, -36), OdGePoint3d(36, 36, 36));
    summary.estimateVoxelSize = estimated;
    summary.minIntensity = 0.5f;
    summary.maxIntensity = 4095.0f;
    summary.voxels = &voxels.list;
    odrcsWriteScanFile(OdString(outputPath().c_str(), CP_UTF_8), summary);
  }

  BuiltVoxels voxels;
};

TEST_F(WriterRoundTrip, reader_gets_back_header_records_and_every_point) {
  const std::vector<TestPackedPoint> first = {{0, 0, 0, 0x7F0A141Eu, 1325}, {2250, 2249, 1, 0x00FFFFFFu, 16224}};
  const std::vector<TestPackedPoint> second = {{1000, 2000, 100, 0xFF000000u, 12141}};
  // The first voxel holds two points, the second one point, and the third none, so three points in
  // all.
  voxels.add(OdGeExtents3d(OdGePoint3d(-2.25, 0, 0), OdGePoint3d(0, 2.25, 2.25)), {1}, {0, 2}, first);
  voxels.add(OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(2.25, 2.25, 2.25)), {}, {1}, second);
  voxels.add(OdGeExtents3d(OdGePoint3d(2.25, 0, 0), OdGePoint3d(4.5, 2.25, 2.25)), {1}, {}, {});
  writeScan(false);

  rcsread::RcsReader reader(outputPath());
  const rcsread::Header& h = reader.header();
  EXPECT_EQ(h.translation, (rcsread::Vec3{500000.25, 4200000.5, 120.75}));
  // Point extents are stored relative to the translation. For example, 499990 - 500000.25 = -10.25
  // and 141.5 - 120.75 = 20.75.
  EXPECT_EQ(h.pointExtentsMin, (rcsread::Vec3{-10.25, -10.5, -20.75}));
  EXPECT_EQ(h.pointExtentsMax, (rcsread::Vec3{10.25, 10.5, 20.75}));
  EXPECT_EQ(h.rootCubeMax, (rcsread::Vec3{36, 36, 36}));
  EXPECT_EQ(h.estimation, 1);
  // Property 301 is 1 without estimation and 0 with it, as the empty-scan test shows. 101 and 102
  // carry the summary's max and min intensity.
  EXPECT_EQ(reader.byteProperty(301), 1);
  EXPECT_EQ(reader.floatProperty(101), 4095.0f);
  EXPECT_EQ(reader.floatProperty(102), 0.5f);
  // The scan id must be a braced lowercase hex GUID.
  EXPECT_TRUE(std::regex_match(h.scanId, std::regex("\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}")));
  EXPECT_EQ(h.totalPointCount, 3u);

  ASSERT_EQ(reader.voxels().size(), 3u);
  for (std::size_t v = 0; v < 3; ++v) {
    const rcsread::VoxelRecord& r = reader.voxels()[v];
    const OdRcsNodeOfMainOctree& node = *voxels.nodes[v];
    EXPECT_EQ(r.boxMin, (rcsread::Vec3{node.box().minPoint().x, node.box().minPoint().y, node.box().minPoint().z}));
    EXPECT_EQ(r.pointCount, node.numPoints());
    EXPECT_EQ(r.leafTotal(), node.numPoints());
    EXPECT_EQ(r.levels, node.levels());
    // No voxel may carry non-zero structure words.
    const rcsread::VoxelData data = reader.readVoxel(v);
    EXPECT_EQ(data.nonZeroStructureWords, 0u);
  }

  const std::vector<rcsread::Point> points = reader.readAllPoints();
  ASSERT_EQ(points.size(), 3u);
  // readAllPoints returns points voxel by voxel in file order, so the expected order is the first
  // voxel's two points, then the second's one.
  const TestPackedPoint* expected[3] = {&first[0], &first[1], &second[0]};
  for (std::size_t i = 0; i < 3; ++i) {
    const rcsread::Point& p = points[i];
    const OdGePoint3d corner = voxels.nodes[p.voxel]->box().minPoint();
    EXPECT_EQ(p.offsetMm[0], expected[i]->x);
    EXPECT_EQ(p.offsetMm[1], expected[i]->y);
    EXPECT_EQ(p.offsetMm[2], expected[i]->z);
    // World is the translation plus the voxel's min corner plus the millimetre offset in metres,
    // with no scaling or turning.
    EXPECT_NEAR(p.world.x, 500000.25 + corner.x + expected[i]->x * 0.001, 1e-9);
    EXPECT_NEAR(p.world.y, 4200000.5 + corner.y + expected[i]->y * 0.001, 1e-9);
    EXPECT_NEAR(p.world.z, 120.75 + corner.z + expected[i]->z * 0.001, 1e-9);
    EXPECT_EQ(p.color, expected[i]->color);
    EXPECT_EQ(p.normalIndex, expected[i]->normalIndex);
    EXPECT_EQ(p.spareBits, 0u);
  }
  // The writer must leave nothing but the scan itself in the folder.
  EXPECT_EQ(tempFiles(), std::vector<std::string>{"scan.rcs"});
}

TEST_F(WriterRoundTrip, scan_without_voxels_still_reads) {
  writeScan(true);
  rcsread::RcsReader reader(outputPath());
  EXPECT_TRUE(reader.voxels().empty());
  EXPECT_EQ(reader.header().estimation, 2);
  EXPECT_EQ(reader.byteProperty(301), 0);
  EXPECT_TRUE(reader.readAllPoints().empty());
  // With no voxels there are no voxel records and no point data, only these three parts.
  EXPECT_EQ(reader.fileSize(), RcsFormat::kHeadSize + RcsFormat::kVoxelCountSize + RcsFormat::kPropertiesSectionSize);
}

}  // namespace
