#pragma once
// Node of the scan's main octree; its leaves are the voxels.

#include "OctreeNode.h"
#include "OdArray.h"
#include "OdList.h"
#include "OdCountedPtr.h"
#include "OdString.h"
#include "PointChunkList.h"
#include "WorkPoint.h"

typedef OdRcsPointChunkList<OdRcsWorkPoint> OdRcsWorkPointChunkList;

class OdRcsNodeOfMainOctree : public OdRcsOctreeNode {
 public:
  static constexpr OdUInt32 kChunkCapacity = 10000;
  // A voxel's buffer starts with a chunk this small and doubles it, so memory follows the
  // points a voxel holds, not the number of voxels touched.
  static constexpr OdUInt32 kFirstChunkCapacity = 16;
  static constexpr int kDepthSlots = 32;  // per-depth counts of a voxel's inner octree

  OdRcsNodeOfMainOctree();
  ~OdRcsNodeOfMainOctree() override;

  // numPoints + 1, then pointBox grows to hold the point.
  void countPoint(const OdRcsWorkPoint& point);
  // numPoints + count, then pointBox grows to hold box (the box of those points).
  void countPoints(OdUInt64 count, const OdGeExtents3d& box);
  // Appends a copy of the record to the buffer (OdError eOutOfMemory when a chunk cannot be had).
  void bufferPoint(const OdRcsWorkPoint& point);
  // Appends the buffered records to the voxel file (created when missing) and empties the buffer.
  void flushPoints();
  // The same in the same pass, followed by the records points[order[0]] ... points[order[count - 1]].
  void flushPoints(const OdRcsWorkPoint* points, const OdUInt32* order, std::size_t count);
  OdUInt32 bufferedPoints() const { return m_pointStore->total(); }
  const OdRcsWorkPointChunkList& pointStore() const { return *m_pointStore; }

  OdString filePath() const { return m_filePath; }
  void setFilePath(const OdString& path) { m_filePath = path; }
  OdUInt64 numPoints() const { return m_numPoints; }
  void setNumPoints(OdUInt64 count) { m_numPoints = count; }
  const OdGeExtents3d& pointBox() const { return m_pointBox; }

  const OdArray<OdInt32>& innerNodeCounts() const { return m_innerNodeCounts; }
  const OdArray<OdInt32>& leafCounts() const { return m_leafCounts; }
  // Sets the array to the 32 values; a null pointer leaves it unchanged.
  void setInnerNodeCounts(const OdInt32* counts);
  void setLeafCounts(const OdInt32* counts);
  OdInt32 levels() const { return m_levels; }
  void setLevels(OdInt32 levels) { m_levels = levels; }

 private:
  OdGeExtents3d m_pointBox;
  OdCountedPtr<OdRcsWorkPointChunkList> m_pointStore;
  OdString m_filePath;
  OdUInt64 m_numPoints = 0;
  OdArray<OdInt32> m_innerNodeCounts;
  OdArray<OdInt32> m_leafCounts;
  OdInt32 m_levels = 0;
};

typedef OdCountedPtr<OdRcsNodeOfMainOctree> OdRcsNodeOfMainOctreePtr;
typedef OdList<OdRcsNodeOfMainOctree*> OdRcsVoxelList;
