#include <algorithm>
#include <iterator>
#include <vector>

#include "OdError.h"
#include "PointCloudConverterImpl.h"
#include "RxKit.h"
#include "SpatialRules.h"
#include "SystemServices.h"

namespace {

constexpr OdUInt64 kSplitBatch = 2000000;   // records a split holds in its children's buffers
constexpr OdUInt32 kReadBlockRecords = 256;
constexpr OdUInt32 kMergeBatch = 1000;      // near-duplicates are compared within this many records
constexpr OdUInt32 kMergeDepth = 8;         // from this depth a split into one octant merges

double distanceSquared(const OdRcsWorkPoint& a, const OdRcsWorkPoint& b) {
  return odrcsSquaredLength(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Marks every point that lies near an earlier surviving point of the batch; returns the survivors.
OdUInt32 markNearDuplicates(const OdRcsWorkPoint* points, OdUInt32 count, std::vector<bool>& dropped) {
  dropped.assign(count, false);
  OdUInt32 survivors = 0;
  for (OdUInt32 j = 0; j < count; ++j) {
    if (dropped[j]) continue;
    ++survivors;
    for (OdUInt32 i = j + 1; i < count; ++i)
      if (!dropped[i] && distanceSquared(points[j], points[i]) < OdPointCloudConverterImpl::kDuplicateDistanceSq)
        dropped[i] = true;
  }
  return survivors;
}

// Moves the surviving points to the front, in batch order.
void keepSurvivors(OdRcsWorkPoint* points, OdUInt32 count, const std::vector<bool>& dropped) {
  OdUInt32 kept = 0;
  for (OdUInt32 i = 0; i < count; ++i)
    if (!dropped[i]) points[kept++] = points[i];
}

}  // namespace

void OdPointCloudConverterImpl::splitOverfullVoxels() {
  std::vector<OdRcsNodeOfMainOctree*> overfull;
  for (;;) {
    overfull.clear();
    for (OdRcsNodeOfMainOctree* voxel : voxels)
      if (voxel->numPoints() >= kSplitThreshold) overfull.push_back(voxel);
    if (overfull.empty()) return;
    for (OdRcsNodeOfMainOctree* voxel : overfull) splitOverfullVoxel(voxel);
  }
}

void OdPointCloudConverterImpl::splitOverfullVoxel(OdRcsNodeOfMainOctree* voxel) {
  voxel->setLeaf(false);
  // A voxel this full never holds its records in memory.
  OdStreamBufPtr in = odrcsOpenForReading(voxel->filePath());
  bool used[8] = {false, false, false, false, false, false, false, false};
  OdRcsWorkPoint block[kReadBlockRecords];
  OdUInt64 remaining = voxel->numPoints();
  while (remaining > 0) {
    OdUInt64 batch = std::min(remaining, kSplitBatch);
    remaining -= batch;
    while (batch > 0) {
      const OdUInt32 count = static_cast<OdUInt32>(std::min<OdUInt64>(batch, kReadBlockRecords));
      batch -= count;
      odrcsReadWorkPoints(block, count, *in);
      for (OdUInt32 i = 0; i < count; ++i) moveIntoChild(voxel, block[i], used);
    }
    for (OdUInt8 octant = 0; octant < 8; ++octant)
      if (OdRcsOctreeNode* const child = voxel->child(octant))
        storeVoxelPoints(static_cast<OdRcsNodeOfMainOctree*>(child), nullptr, nullptr, 0);
  }

  const int usedCount = static_cast<int>(std::count(std::begin(used), std::end(used), true));
  if (voxel->depth() >= kMergeDepth && usedCount == 1) {
    const auto only = std::find(std::begin(used), std::end(used), true) - std::begin(used);
    mergeNearDuplicates(static_cast<OdRcsNodeOfMainOctree*>(voxel->child(static_cast<OdUInt8>(only))));
  }

  in.release();
  OdStreamBufPtr deletion = odrcsOpenForDeletion(voxel->filePath());
  voxels.remove(voxel);
  deletion.release();
}

void OdPointCloudConverterImpl::moveIntoChild(OdRcsNodeOfMainOctree* voxel, const OdRcsWorkPoint& point,
                                              bool* usedOctants) {
  OdGeExtents3d childBox;
  const OdUInt8 octant = OdRcsOctreeNode::childOctant(voxel->box(), point.x, point.y, point.z, childBox);
  OdRcsOctreeNode* existing = voxel->child(octant);
  if (existing == nullptr) {
    existing = newVoxelChild(voxel, octant, childBox, true);
    usedOctants[octant] = true;
  }
  auto* const child = static_cast<OdRcsNodeOfMainOctree*>(existing);
  child->countPoint(point);
  child->bufferPoint(point);
}

// Coincident points cannot be split apart; keeps one of each cluster per batch instead.
void OdPointCloudConverterImpl::mergeNearDuplicates(OdRcsNodeOfMainOctree* onlyChild) {
  const OdString newPath = odrcsNewTempFileName();
  OdStreamBufPtr in = odrcsOpenForReading(onlyChild->filePath());
  std::vector<OdRcsWorkPoint> batch(kMergeBatch);
  std::vector<bool> dropped;
  OdUInt64 total = 0;
  OdUInt64 remaining = onlyChild->numPoints();
  while (remaining > 0) {
    const OdUInt32 count = static_cast<OdUInt32>(std::min<OdUInt64>(remaining, kMergeBatch));
    remaining -= count;
    odrcsReadWorkPoints(batch.data(), count, *in);
    const OdUInt32 survivors = markNearDuplicates(batch.data(), count, dropped);
    keepSurvivors(batch.data(), count, dropped);
    total += survivors;

    const OdStreamBufPtr out =
        odrxSystemServices()->createFile(newPath, kFileWrite, kShareReadWrite, kOpenAlways);
    out->seek(0, kSeekFromEnd);
    odrcsWriteWorkPoints(batch.data(), survivors, *out);
    out->flush();  // a failed final write shows here; the release that closes the file cannot report it
  }
  onlyChild->setNumPoints(total);

  in.release();
  OdStreamBufPtr deletion = odrcsOpenForDeletion(onlyChild->filePath());
  onlyChild->setFilePath(newPath);
  deletion.release();
}
