#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "KitInTempFolder.h"
#include "NodeOfMainOctree.h"
#include "TempPointFiles.h"

namespace {

class MainOctreeVoxel : public KitInTempFolder {
 protected:
  void SetUp() override {
    KitInTempFolder::SetUp();
    m_voxel.setLeaf(true);
    m_voxel.setFilePath(odrcsNewTempFileName());
  }

  void buffer(int count, int first = 0) {
    for (int i = first; i < first + count; ++i)
      m_voxel.bufferPoint(workPoint(i, -i, 0.5 * i, static_cast<OdUInt32>(i), static_cast<float>(i)));
  }

  OdRcsNodeOfMainOctree m_voxel;
};

TEST(MainOctreeNode, first_counted_point_gives_a_zero_size_box_then_the_box_grows) {
  OdRcsNodeOfMainOctree node;
  node.countPoint(workPoint(1, 2, 3));
  EXPECT_EQ(node.numPoints(), 1u);
  EXPECT_EQ(node.pointBox().minPoint(), OdGePoint3d(1, 2, 3));
  EXPECT_EQ(node.pointBox().maxPoint(), OdGePoint3d(1, 2, 3));
  node.countPoint(workPoint(-1, 5, 3));
  node.countPoint(workPoint(0, 0, 9));
  EXPECT_EQ(node.numPoints(), 3u);
  EXPECT_EQ(node.pointBox().minPoint(), OdGePoint3d(-1, 0, 3));
  EXPECT_EQ(node.pointBox().maxPoint(), OdGePoint3d(1, 5, 9));
  EXPECT_EQ(node.bufferedPoints(), 0u);  // counting buffers nothing
}

TEST_F(MainOctreeVoxel, chunks_hold_ten_thousand_and_a_flush_frees_them) {
  buffer(10000);
  EXPECT_EQ(m_voxel.pointStore().numChunks(), 1u);
  buffer(1, 10000);
  EXPECT_EQ(m_voxel.pointStore().numChunks(), 2u);
  EXPECT_EQ(m_voxel.pointStore().lastChunk()->used, 1u);
  EXPECT_EQ(m_voxel.numPoints(), 0u);  // buffering counts nothing

  m_voxel.flushPoints();
  EXPECT_EQ(m_voxel.pointStore().numChunks(), 0u);
  EXPECT_EQ(m_voxel.bufferedPoints(), 0u);
  EXPECT_EQ(m_voxel.pointStore().capacity(), OdRcsNodeOfMainOctree::kChunkCapacity);
  EXPECT_EQ(sizeOf(m_voxel.filePath()), 10001u * kRcsWorkPointSize);

  buffer(1);
  EXPECT_EQ(m_voxel.pointStore().numChunks(), 1u);
  EXPECT_EQ(m_voxel.pointStore().firstChunk(), m_voxel.pointStore().lastChunk());
}

TEST_F(MainOctreeVoxel, flushes_append_to_the_voxel_file_in_buffer_order) {
  buffer(3);
  m_voxel.flushPoints();
  buffer(2, 100);
  m_voxel.flushPoints();
  const std::vector<OdRcsWorkPoint> points = readVoxelFile(m_voxel.filePath());
  ASSERT_EQ(points.size(), 5u);
  const double expectedX[5] = {0, 1, 2, 100, 101};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(points[i].x, expectedX[i]);
    EXPECT_EQ(points[i].y, -expectedX[i]);
    EXPECT_EQ(points[i].intensity, static_cast<float>(expectedX[i]));
    EXPECT_EQ(points[i].color, static_cast<OdUInt32>(expectedX[i]));
  }
}

TEST_F(MainOctreeVoxel, flush_with_nothing_buffered_creates_an_empty_file) {
  EXPECT_FALSE(exists(m_voxel.filePath()));
  m_voxel.flushPoints();
  EXPECT_TRUE(exists(m_voxel.filePath()));
  EXPECT_EQ(sizeOf(m_voxel.filePath()), 0u);
}

TEST_F(MainOctreeVoxel, failed_flush_keeps_the_buffered_points) {
  m_voxel.setFilePath(OdString(folder() + "/no-such-folder/voxel", CP_UTF_8));
  buffer(3);
  EXPECT_THROW(m_voxel.flushPoints(), OdError);
  EXPECT_EQ(m_voxel.bufferedPoints(), 3u);
}

TEST_F(MainOctreeVoxel, flush_that_cannot_write_every_record_fails_and_keeps_them) {
  buffer(3);
  EXPECT_EQ(FileSizeLimit::codeRaisedUnder(100, [this] { m_voxel.flushPoints(); }), eFileWriteError);
  EXPECT_EQ(m_voxel.bufferedPoints(), 3u);
}

}  // namespace
