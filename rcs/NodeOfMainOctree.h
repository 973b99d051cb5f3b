#pragma once
// Node of the scan's main octree; its leaves are the voxels.

#include <memory>
#include <vector>

#include "OctreeNode.h"
#include "OdArray.h"
#include "OdList.h"
#include "OdCountedPtr.h"
#include "OdString.h"
#include "PointChunkList.h"
#include "SharedVoxelFiles.h"
#include "WorkPoint.h"

typedef OdRcsPointChunkList<OdRcsWorkPoint> OdRcsWorkPointChunkList;

// Per-depth counts of a voxel's inner octree, kept without the zeros past its deepest level: a
// small voxel's tree is a few levels deep, and a scan may have millions of voxels.
class OdRcsDepthCounts {
 public:
  static constexpr std::size_t kSlots = 32;

  // Takes kSlots values.
  void assign(const OdInt32* counts);
  // The count at depth; OdError_InvalidIndex before assign or past kSlots.
  OdInt32 at(std::size_t depth) const;
  // The kSlots values; none before assign.
  OdArray<OdInt32> toArray() const;

 private:
  std::unique_ptr<OdInt32[]> m_counts;
  OdUInt8 m_used = 0;  // counts kept: up to the last that is not 0
  bool m_set = false;
};

class OdRcsNodeOfMainOctree : public OdRcsOctreeNode {
 public:
  static constexpr OdUInt32 kChunkCapacity = 10000;
  // A voxel's buffer starts with a chunk this small and doubles it, so memory follows the
  // points a voxel holds, not the number of voxels touched.
  static constexpr OdUInt32 kFirstChunkCapacity = 16;
  static constexpr int kDepthSlots = static_cast<int>(OdRcsDepthCounts::kSlots);  // per-depth counts of a voxel's inner octree

  OdRcsNodeOfMainOctree();
  ~OdRcsNodeOfMainOctree() override;

  // A new child at octant with the given cube, one level deeper; not a leaf until set so.
  OdRcsNodeOfMainOctree* addChild(OdUInt8 octant, const OdGeExtents3d& cube);

  // numPoints + 1, then pointBox grows to hold the point.
  void countPoint(const OdRcsWorkPoint& point);
  // numPoints + count, then pointBox grows to hold box (the box of those points).
  void countPoints(OdUInt64 count, const OdGeExtents3d& box);
  // Appends a copy of the record to the buffer (OdError eOutOfMemory when a chunk cannot be had).
  void bufferPoint(const OdRcsWorkPoint& point);
  // Appends the held and buffered records to the voxel file (named and created when missing),
  // then frees them.
  void flushPoints();
  // The same in the same pass, followed by the records points[order[0]] ... points[order[count - 1]].
  void flushPoints(const OdRcsWorkPoint* points, const OdUInt32* order, std::size_t count);
  OdUInt32 bufferedPoints() const { return m_voxel ? m_voxel->pointStore.total() : 0; }
  const OdRcsWorkPointChunkList& pointStore() const;

  // A small voxel may keep its records in memory instead of in a voxel file: a file each
  // costs far more than a few points. Records once written to a file stay in the file.
  // Whether the buffered records and count more may be held: no file yet, and at most most in all.
  bool mayHold(std::size_t count, OdUInt32 most) const;
  // Moves the buffered records, then points[order[0]] ... points[order[count - 1]], into memory.
  void holdPoints(const OdRcsWorkPoint* points, const OdUInt32* order, std::size_t count);
  // In memory: no records in a file of its own or in the shared files, and not built.
  bool recordsHeld() const {
    return !m_voxel || (m_voxel->filePath.isEmpty() && m_voxel->heldData == nullptr && !m_voxel->shared);
  }
  OdUInt32 heldPoints() const { return m_voxel ? m_voxel->heldCount : 0; }
  // Once memory holds no more, a small voxel's records go to the shared files instead, where
  // they stay until it is built or outgrows them (flushPoints then moves them to a file of its own).
  bool recordsShared() const { return m_voxel && m_voxel->shared && m_voxel->shared->records > 0; }
  OdUInt32 sharedPoints() const { return recordsShared() ? m_voxel->shared->records : 0; }
  OdRcsSharedVoxelFiles* sharedFiles() const { return m_voxel && m_voxel->shared ? m_voxel->shared->files : nullptr; }
  // The held and buffered records, then points[order[0]] ... points[order[count - 1]], encoded as
  // a file holds them (odrcsEncodeWorkPoints) at out; returns their number.
  std::size_t encodeRecords(const OdRcsWorkPoint* points, const OdUInt32* order, std::size_t count,
                            OdUInt8* out) const;
  // Records that encodeRecords wrote to the shared files at record number first: the voxel's
  // records from now on, after those it kept there before; the held and buffered ones are freed.
  void recordsSharedAt(OdRcsSharedVoxelFiles& files, OdUInt64 first, OdUInt32 count);
  // The first count records of the voxel, as a voxel file's reader gives them; OdError(eEndOfFile)
  // when it holds fewer.
  void readRecords(OdRcsWorkPoint* out, OdUInt64 count) const;
  // Lets the records go: frees the held ones and forgets the shared ones, or opens the voxel file
  // delete-on-close and returns that stream (the file goes when it is released).
  OdStreamBufPtr releaseRecords();

  // A built small voxel's data, kept in memory instead of a voxel data file; null when its data is in filePath.
  const std::vector<OdUInt8>* heldData() const { return m_voxel ? m_voxel->heldData.get() : nullptr; }
  void holdData(std::vector<OdUInt8>&& data);
  // The built data of a voxel whose records were shared, in the shared files' data.
  bool dataShared() const { return m_voxel && m_voxel->shared && m_voxel->shared->dataShared; }
  const OdRcsDataPlace& sharedDataPlace() const { return m_voxel->shared->data; }
  void shareData(OdRcsSharedVoxelFiles& files, const OdRcsDataPlace& place);
  // Reads the shared data back into out, sharedDataPlace().bytes bytes.
  void readSharedData(OdUInt8* out) const { m_voxel->shared->files->readData(m_voxel->shared->data, out); }

  // The voxel file, or the data file once built; empty while the records or data are held in memory
  // or shared.
  OdString filePath() const { return m_voxel ? m_voxel->filePath : OdString(); }
  void setFilePath(const OdString& path) { voxelPart().filePath = path; }
  OdUInt64 numPoints() const { return m_numPoints; }
  void setNumPoints(OdUInt64 count) { m_numPoints = count; }
  const OdGeExtents3d& pointBox() const { return m_pointBox; }

  // The 32 values once set, else none.
  OdArray<OdInt32> innerNodeCounts() const;
  OdArray<OdInt32> leafCounts() const;
  // One value; OdError_InvalidIndex before the counts are set or past the 32.
  OdInt32 innerNodeCount(std::size_t depth) const;
  OdInt32 leafCount(std::size_t depth) const;
  // Sets the counts to the 32 values; a null pointer leaves them unchanged.
  void setInnerNodeCounts(const OdInt32* counts);
  void setLeafCounts(const OdInt32* counts);
  OdInt32 levels() const { return m_voxel ? m_voxel->levels : 0; }
  void setLevels(OdInt32 levels) { voxelPart().levels = levels; }

 private:
  // Where a voxel in the shared files keeps its records, and later its data.
  struct SharedPart {
    OdRcsSharedVoxelFiles* files = nullptr;
    OdUInt32 records = 0;                     // in the runs
    OdRcsRecordRun firstRun;
    std::vector<OdRcsRecordRun> moreRuns;     // after the first, in order
    bool dataShared = false;
    OdRcsDataPlace data;
  };

  // What only a voxel uses, made when first needed: a scan has many more inner nodes above
  // its voxels than voxels, and they need none of it.
  struct VoxelPart {
    OdRcsWorkPointChunkList pointStore{kChunkCapacity, kFirstChunkCapacity};
    OdString filePath;
    OdRcsDepthCounts innerNodeCounts;
    OdRcsDepthCounts leafCounts;
    OdInt32 levels = 0;
    OdUInt32 heldCount = 0;
    std::unique_ptr<OdRcsWorkPoint[]> held;
    std::unique_ptr<std::vector<OdUInt8>> heldData;
    std::unique_ptr<SharedPart> shared;
  };
  // The voxel's shared part, made when first needed, in files.
  SharedPart& sharedPart(OdRcsSharedVoxelFiles& files);
  // Reads the shared runs' first count records into out.
  void readSharedRecords(OdRcsWorkPoint* out, OdUInt64 count) const;
  VoxelPart& voxelPart();

  OdGeExtents3d m_pointBox;
  OdUInt64 m_numPoints = 0;
  std::unique_ptr<VoxelPart> m_voxel;
};

typedef OdCountedPtr<OdRcsNodeOfMainOctree> OdRcsNodeOfMainOctreePtr;
typedef OdList<OdRcsNodeOfMainOctree*> OdRcsVoxelList;
