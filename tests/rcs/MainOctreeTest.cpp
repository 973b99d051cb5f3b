/*
 * Tests the main octree's node: counting points grows its point box, while buffering points fills
 * a chain of record chunks that a flush appends to the node's voxel file. The fixture makes a leaf
 * node whose file lives in the test's own temporary folder. Buffering then flushing checks chunk
 * sizes, record order and freeing. Failing flushes, from a missing folder or a file size limit,
 * must keep every buffered point.
 */
#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "KitInTempFolder.h"
#include "NodeOfMainOctree.h"
#include "TempPointFiles.h"

namespace {

class MainOctreeVoxel : public KitInTempFolder {
 protected:
  void SetUp() override {
    // The base set-up must run first, so the temporary file name is made after TMPDIR points at
    // the fresh folder and the services are initialised.
    KitInTempFolder::SetUp();
    m_voxel.setLeaf(true);
    m_voxel.setFilePath(odrcsNewTempFileName());
  }

  // Point i gets x = i, y = -i, z = 0.5 i and colour and intensity i, so a record read back shows
  // which buffered point it was.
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
  // Counting and buffering are separate: one never changes the other's tally.
  EXPECT_EQ(node.bufferedPoints(), 0u);  // counting buffers nothing
}

// Rooms of the chunks in turn: 16, 32, ..., 8192 (10 chunks, 16368 records), then 10000 each.
TEST_F(MainOctreeVoxel, chunks_grow_from_sixteen_records_to_ten_thousand_and_a_flush_frees_them) {
  const OdRcsWorkPointChunkList& store = m_voxel.pointStore();
  buffer(16);
  EXPECT_EQ(store.numChunks(), 1u);
  EXPECT_EQ(store.firstChunk()->room, OdRcsNodeOfMainOctree::kFirstChunkCapacity);
  const OdRcsWorkPoint* const first = store.firstChunk()->records();
  buffer(1, 16);
  EXPECT_EQ(store.numChunks(), 2u);
  EXPECT_EQ(store.lastChunk()->room, 32u);
  EXPECT_EQ(store.lastChunk()->used, 1u);

  // Indices 17 to 16367 fill the chunks of 32 up to 8192: 16 + 32 + ... + 8192 = 16368 records in
  // 10 chunks.
  buffer(16368 - 17, 17);
  EXPECT_EQ(store.numChunks(), 10u);
  EXPECT_EQ(store.lastChunk()->room, 8192u);
  EXPECT_EQ(store.lastChunk()->used, 8192u);
  // Of 10001 more, 10000 fill an eleventh chunk and 1 starts a twelfth.
  buffer(10001, 16368);
  EXPECT_EQ(store.numChunks(), 12u);
  EXPECT_EQ(store.lastChunk()->prev->room, OdRcsNodeOfMainOctree::kChunkCapacity);
  EXPECT_EQ(store.lastChunk()->room, OdRcsNodeOfMainOctree::kChunkCapacity);
  EXPECT_EQ(store.lastChunk()->used, 1u);
  EXPECT_EQ(store.firstChunk()->records(), first);  // records never move
  EXPECT_EQ(first->x, 0.0);
  EXPECT_EQ(m_voxel.numPoints(), 0u);  // buffering counts nothing

  m_voxel.flushPoints();
  EXPECT_EQ(store.numChunks(), 0u);
  EXPECT_EQ(m_voxel.bufferedPoints(), 0u);
  EXPECT_EQ(store.capacity(), OdRcsNodeOfMainOctree::kChunkCapacity);
  const std::vector<OdRcsWorkPoint> written = readVoxelFile(m_voxel.filePath());
  // 16368 + 10001 records, written in buffer order, so record i has x = i.
  ASSERT_EQ(written.size(), 26369u);
  for (std::size_t i = 0; i < written.size(); i += 997) EXPECT_EQ(written[i].x, static_cast<double>(i)) << i;
  EXPECT_EQ(written.back().x, 26368.0);

  buffer(1);  // a new buffer starts small again
  EXPECT_EQ(store.numChunks(), 1u);
  EXPECT_EQ(store.firstChunk()->room, OdRcsNodeOfMainOctree::kFirstChunkCapacity);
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
  // Setting the path alone creates no file; only a flush does.
  EXPECT_FALSE(exists(m_voxel.filePath()));
  m_voxel.flushPoints();
  EXPECT_TRUE(exists(m_voxel.filePath()));
  EXPECT_EQ(sizeOf(m_voxel.filePath()), 0u);
}

TEST_F(MainOctreeVoxel, failed_flush_keeps_the_buffered_points) {
  // The folder does not exist, so opening the file fails.
  m_voxel.setFilePath(OdString(folder() + "/no-such-folder/voxel", CP_UTF_8));
  buffer(3);
  EXPECT_THROW(m_voxel.flushPoints(), OdError);
  EXPECT_EQ(m_voxel.bufferedPoints(), 3u);
}

TEST_F(MainOctreeVoxel, flush_that_cannot_write_every_record_fails_and_keeps_them) {
  buffer(3);
  // With the file size held to 100, the three records cannot all be written, and the flush must
  // report a write error.
  EXPECT_EQ(FileSizeLimit::codeRaisedUnder(100, [this] { m_voxel.flushPoints(); }), eFileWriteError);
  EXPECT_EQ(m_voxel.bufferedPoints(), 3u);
}

}  // namespace
