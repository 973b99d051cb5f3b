#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "OdError.h"
#include "PointCloudConverterImpl.h"
#include "RxKit.h"
#include "SystemServices.h"

namespace {

constexpr OdUInt64 kSplitBatch = 2000000;   // records a split holds in its children's buffers
constexpr OdUInt32 kReadBlockRecords = 256;
constexpr OdUInt32 kMergeBatch = 1000;      // near-duplicates are compared within this many records
constexpr OdUInt32 kMergeDepth = 8;         // from this depth a split into one octant merges
constexpr OdUInt32 kIntensityByteShift = 24;
constexpr OdUInt32 kColorMask = 0x00FFFFFFu;

OdStreamBufPtr openForReading(const OdString& path) {
  return odrxSystemServices()->createFile(path, kFileRead, kShareReadWrite, kOpenExisting);
}

OdUInt32 readUInt32(OdStreamBuf& stream) {
  OdUInt8 bytes[4];
  stream.getBytes(bytes, sizeof bytes);
  return static_cast<OdUInt32>(bytes[0]) | static_cast<OdUInt32>(bytes[1]) << 8 |
         static_cast<OdUInt32>(bytes[2]) << 16 | static_cast<OdUInt32>(bytes[3]) << 24;
}

double distanceSquared(const OdRcsWorkPoint& a, const OdRcsWorkPoint& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  const double dz = a.z - b.z;
  return (dy * dy + dx * dx) + dz * dz;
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

void OdPointCloudConverterImpl::distributeTempFiles() {
  for (const OdString& path : intakeFiles) distributeIntakeFile(path);
}

void OdPointCloudConverterImpl::distributeIntakeFile(const OdString& path) {
  {
    const OdStreamBufPtr in = openForReading(path);
    OdRcsWorkPoint block[kReadBlockRecords];
    for (OdUInt32 remaining = readUInt32(*in); remaining > 0;) {
      const OdUInt32 count = std::min<OdUInt32>(remaining, kReadBlockRecords);
      remaining -= count;
      odrcsReadWorkPoints(block, count, *in);
      for (OdUInt32 i = 0; i < count; ++i) {
        OdRcsWorkPoint& point = block[i];
        point.color = (point.color & kColorMask) |
                      static_cast<OdUInt32>(intensityByte(point.intensity)) << kIntensityByteShift;
        point.x -= centre.x;
        point.y -= centre.y;
        point.z -= centre.z;
        insertIntoMainOctree(point);
      }
    }
  }
  // The intake file goes only once its points are safely in the voxel files.
  OdStreamBufPtr deletion = odrcsOpenForDeletion(path);
  // Every point a voxel counts is buffered, so an empty buffer means an earlier flush made its
  // file already; reopening it would only cost one open per voxel and intake file.
  for (OdRcsNodeOfMainOctree* voxel : voxels)
    if (voxel->bufferedPoints() > 0) voxel->flushPoints();
  deletion.release();
}

// The intensity scaled to the scan's range, 0 to 255; 255 when every intensity is equal.
OdUInt8 OdPointCloudConverterImpl::intensityByte(float intensity) const {
  const float range = maxIntensity - minIntensity;
  if (!(range > 0.0f)) return 255;
  const float t = (intensity - minIntensity) / range;
  if (t < 0.0f) return 0;
  const double scaled = std::floor(static_cast<double>(t) * 255.0);
  // A NaN or an out-of-range value converts to the integer indefinite, whose low byte is 0.
  if (!(scaled < 9.2e18)) return 0;
  return static_cast<OdUInt8>(static_cast<OdInt64>(scaled));
}

void OdPointCloudConverterImpl::insertIntoMainOctree(const OdRcsWorkPoint& point) {
  const OdUInt8 byte = static_cast<OdUInt8>(point.color >> kIntensityByteShift);
  const float percent = static_cast<float>(byte * 100.0 / 255.0);
  if (settings->minIntensityPercent > percent || percent > settings->maxIntensityPercent) return;

  OdRcsNodeOfMainOctree* node = root.get();
  for (;;) {
    node->countPoint(point);
    if (node->isLeaf()) {
      node->bufferPoint(point);
      return;
    }
    OdGeExtents3d childBox;
    const OdUInt8 octant = OdRcsOctreeNode::childOctant(node->box(), point.x, point.y, point.z, childBox);
    OdRcsOctreeNode* const child = node->child(octant);
    node = child != nullptr ? static_cast<OdRcsNodeOfMainOctree*>(child)
                            : newVoxelChild(node, octant, childBox, false);
  }
}

OdRcsNodeOfMainOctree* OdPointCloudConverterImpl::newVoxelChild(OdRcsNodeOfMainOctree* parent, OdUInt8 octant,
                                                                const OdGeExtents3d& box, bool forceVoxel) {
  std::unique_ptr<OdRcsNodeOfMainOctree> owned(new OdRcsNodeOfMainOctree);
  OdRcsNodeOfMainOctree* const child = owned.get();
  child->setBox(box);
  child->setParent(parent);
  child->setDepth(parent->depth() + 1);
  parent->setChild(octant, owned.release());
  if (forceVoxel || leafSize >= box.maxPoint().x - box.minPoint().x) {
    child->setLeaf(true);
    child->setFilePath(odrcsNewTempFileName());
    voxels.push_back(child);
  }
  return child;
}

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
  OdStreamBufPtr in = openForReading(voxel->filePath());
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
        static_cast<OdRcsNodeOfMainOctree*>(child)->flushPoints();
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
  OdStreamBufPtr in = openForReading(onlyChild->filePath());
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
