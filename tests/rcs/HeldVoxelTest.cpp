// A small voxel keeps its records in memory instead of a voxel file, and its built data
// instead of a data file. Read back, built and written, it must give what the files give.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "OdErrorTypes.h"
#include "TempPointFiles.h"
#include "VoxelBuilder.h"
#include "VoxelFixture.h"

namespace {

std::vector<OdUInt32> identity(std::size_t count) {
  std::vector<OdUInt32> order(count);
  std::iota(order.begin(), order.end(), 0u);
  return order;
}

void holdAll(OdRcsNodeOfMainOctree& voxel, const std::vector<OdRcsWorkPoint>& points) {
  voxel.holdPoints(points.data(), identity(points.size()).data(), points.size());
}

class HeldVoxel : public VoxelInTempFolder, public ::testing::WithParamInterface<int> {
 protected:
  // The raw 16-byte records, in no particular order: each build shuffles afresh.
  static std::vector<std::string> storedSet(const OdRcsNodeOfMainOctree& voxel) {
    std::vector<std::string> raw;
    for (const StoredPoint& p : readStoredPoints(voxel)) raw.push_back(p.raw);
    std::sort(raw.begin(), raw.end());
    return raw;
  }
};

// Points 1 cm apart along a skewed line, with one special coordinate that the record reader
// turns into +0.0.
std::vector<OdRcsWorkPoint> pointsOf(int count) {
  std::vector<OdRcsWorkPoint> points;
  for (int i = 0; i < count; ++i) {
    OdRcsWorkPoint p;
    p.x = 0.1 + 0.01 * i;
    p.y = 0.2 + 0.007 * i;
    p.z = i == 1 ? -0.0 : 0.3 + 0.003 * i;
    p.color = 0x80102030u + static_cast<OdUInt32>(i);
    p.intensity = static_cast<float>(i);
    points.push_back(p);
  }
  return points;
}

TEST_P(HeldVoxel, builds_as_the_same_voxel_from_a_file_and_leaves_no_file) {
  const std::vector<OdRcsWorkPoint> points = pointsOf(GetParam());
  const OdGeExtents3d cube = cubeAt(OdGePoint3d(0, 0, 0), 2.25);
  OdRcsNodeOfMainOctree fromFile;
  makeVoxel(fromFile, cube, points);
  OdRcsNodeOfMainOctree inMemory;
  inMemory.setBox(cube);
  inMemory.setLeaf(true);
  inMemory.setNumPoints(points.size());
  holdAll(inMemory, points);
  ASSERT_TRUE(inMemory.recordsHeld());
  EXPECT_TRUE(recordBytesOf(inMemory) == recordBytesOf(fromFile)) << "read back as from a file";

  OdRcsVoxelBuilder(&fromFile).buildVoxel();
  OdRcsVoxelBuilder(&inMemory).buildVoxel();

  EXPECT_EQ(inMemory.numPoints(), fromFile.numPoints());
  EXPECT_EQ(inMemory.levels(), fromFile.levels());
  EXPECT_EQ(inMemory.innerNodeCounts(), fromFile.innerNodeCounts());
  EXPECT_EQ(inMemory.leafCounts(), fromFile.leafCounts());
  EXPECT_EQ(dataBytesOf(inMemory).size(), sizeOf(fromFile.filePath()));
  EXPECT_TRUE(zeroWordsLead(inMemory));
  EXPECT_EQ(storedSet(inMemory), storedSet(fromFile));
  EXPECT_TRUE(inMemory.filePath().isEmpty());
  EXPECT_EQ(inMemory.heldPoints(), 0u) << "the records go with the build";
  EXPECT_EQ(tempFiles().size(), 1u) << "only the file voxel's data file";
}

INSTANTIATE_TEST_SUITE_P(OneToFivePointsAndMore, HeldVoxel, ::testing::Values(1, 2, 3, 4, 5, 9, 40));

class HeldRecords : public VoxelInTempFolder {};

TEST_F(HeldRecords, appended_batches_keep_their_order_and_buffered_records_come_first) {
  const std::vector<OdRcsWorkPoint> points = pointsOf(6);
  OdRcsNodeOfMainOctree voxel;
  voxel.holdPoints(points.data(), std::vector<OdUInt32>{0, 1}.data(), 2);
  voxel.bufferPoint(points[2]);
  voxel.holdPoints(points.data(), std::vector<OdUInt32>{5, 3}.data(), 2);
  const std::vector<OdRcsWorkPoint> expected = {points[0], points[1], points[2], points[5], points[3]};
  OdRcsNodeOfMainOctree reference;
  reference.setFilePath(odrcsNewTempFileName());
  writeVoxelFile(reference.filePath(), expected);
  EXPECT_TRUE(recordBytesOf(voxel) == recordBytesOf(reference));
  EXPECT_EQ(voxel.bufferedPoints(), 0u);
}

// A voxel outgrowing memory moves its records to a file; when that write fails half-way, the
// held records are still the voxel's, it has no file name, and a later flush writes them all.
TEST_F(HeldRecords, failed_move_to_a_file_keeps_the_held_records_whole) {
  const std::vector<OdRcsWorkPoint> points = pointsOf(603);
  OdRcsNodeOfMainOctree voxel;
  voxel.holdPoints(points.data(), identity(3).data(), 3);
  std::vector<OdUInt32> rest(600);
  std::iota(rest.begin(), rest.end(), 3u);
  EXPECT_EQ(FileSizeLimit::codeRaisedUnder(1000, [&] { voxel.flushPoints(points.data(), rest.data(), rest.size()); }),
            eFileWriteError);
  EXPECT_TRUE(voxel.recordsHeld());
  EXPECT_TRUE(voxel.filePath().isEmpty());
  EXPECT_EQ(recordBytesOf(voxel).size(), 3u * kRcsWorkPointSize);

  voxel.flushPoints(points.data(), rest.data(), rest.size());
  EXPECT_FALSE(voxel.recordsHeld());
  EXPECT_EQ(voxel.heldPoints(), 0u);
  OdRcsNodeOfMainOctree reference;
  reference.setFilePath(odrcsNewTempFileName());
  writeVoxelFile(reference.filePath(), points);
  EXPECT_TRUE(recordBytesOf(voxel) == recordBytesOf(reference)) << "held records first, then the rest";
}

TEST_F(HeldRecords, reading_more_than_are_held_raises_end_of_file) {
  const std::vector<OdRcsWorkPoint> points = pointsOf(2);
  OdRcsNodeOfMainOctree voxel;
  holdAll(voxel, points);
  std::vector<OdRcsWorkPoint> out(3);
  try {
    voxel.readRecords(out.data(), out.size());
    FAIL() << "no error";
  } catch (const OdError& error) {
    EXPECT_EQ(error.code(), eEndOfFile);
  }
}

}  // namespace
