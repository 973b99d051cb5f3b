#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "OdError.h"
#include "ParallelWork.h"
#include "PointCloudConverterImpl.h"
#include "RxKit.h"
#include "SpatialRules.h"
#include "SystemServices.h"
#include "UninitialisedAllocator.h"

namespace {

// Records placed at a time: an intake file holds up to 2,000,000, and placing half of them at
// a time keeps the distribution's memory below that of the voxel builds that follow.
constexpr OdUInt32 kRoundRecords = 1000000;
constexpr std::size_t kMinSlice = 8192;      // intake records per thread, below which a thread costs more than it saves
constexpr OdUInt32 kNoVoxel = 0xFFFFFFFFu;
constexpr OdUInt32 kMaxKeyDepth = 21;        // 3 bits a level and the leading 1 fill 64 bits
constexpr OdUInt32 kIntensityByteShift = 24;
constexpr OdUInt32 kColorMask = 0x00FFFFFFu;
// Records a task stores, about, and voxels at most: enough that taking a task costs nothing
// beside it, few enough that the threads share the work evenly when every voxel opens its file.
constexpr std::size_t kStoreRangeRecords = 16384;
constexpr std::size_t kStoreRangeVoxels = 256;
constexpr std::size_t kSharedBlockBytes = 1 << 20;    // shared records written at a time

enum class Storage : OdUInt8 { kNothing, kHeld, kShared, kOwnFile };

// The part of space from which the descent reaches a voxel: on each axis from its cube's lower
// side (included) to its upper side (excluded), as the mid-plane tests decide, with no bound
// where the cube lies on the root's face, since no test is made there.
class VoxelRegion {
 public:
  VoxelRegion() = default;
  VoxelRegion(OdRcsNodeOfMainOctree* voxel, const OdGeExtents3d& rootCube) : voxel(voxel) {
    if (voxel == nullptr) return;
    const OdGePoint3d& lo = voxel->box().minPoint();
    const OdGePoint3d& hi = voxel->box().maxPoint();
    const double unbounded = -std::numeric_limits<double>::infinity();
    m_lower[0] = lo.x == rootCube.minPoint().x ? unbounded : lo.x;
    m_lower[1] = lo.y == rootCube.minPoint().y ? unbounded : lo.y;
    m_lower[2] = lo.z == rootCube.minPoint().z ? unbounded : lo.z;
    m_upper[0] = hi.x;
    m_upper[1] = hi.y;
    m_upper[2] = hi.z;
    m_upperOpen[0] = hi.x == rootCube.maxPoint().x;
    m_upperOpen[1] = hi.y == rootCube.maxPoint().y;
    m_upperOpen[2] = hi.z == rootCube.maxPoint().z;
  }

  // Written like childOctant's test, so a NaN goes the way the descent sends it: upwards.
  bool holds(const OdRcsWorkPoint& point) const {
    const double p[3] = {point.x, point.y, point.z};
    for (int axis = 0; axis < 3; ++axis) {
      if (p[axis] < m_lower[axis]) return false;
      if (!m_upperOpen[axis] && !(p[axis] < m_upper[axis])) return false;
    }
    return true;
  }

  OdRcsNodeOfMainOctree* voxel = nullptr;

 private:
  double m_lower[3] = {0, 0, 0};
  double m_upper[3] = {0, 0, 0};
  bool m_upperOpen[3] = {false, false, false};
};

// The box of points[order[0]] ... points[order[count - 1]] as countPoint grows it, one point
// after the other.
OdGeExtents3d boxOf(const OdRcsWorkPoint* points, const OdUInt32* order, std::size_t count) {
  if (count == 0) return OdGeExtents3d();
  const OdRcsWorkPoint& first = points[order[0]];
  double lo[3] = {first.x, first.y, first.z};
  double hi[3] = {first.x, first.y, first.z};
  for (std::size_t i = 1; i < count; ++i) {
    const OdRcsWorkPoint& p = points[order[i]];
    const double at[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis) {
      lo[axis] = std::min(lo[axis], at[axis]);
      hi[axis] = std::max(hi[axis], at[axis]);
    }
  }
  return OdGeExtents3d(OdGePoint3d(lo[0], lo[1], lo[2]), OdGePoint3d(hi[0], hi[1], hi[2]));
}

// A table from nonzero 64-bit keys to values, open addressing, grown as it fills.
template <class Value>
class FlatTable {
 public:
  // The value of key, or null.
  const Value* find(OdUInt64 key) const {
    if (m_keys.empty()) return nullptr;
    const std::size_t at = indexOf(key);
    return m_keys[at] == key ? &m_values[at] : nullptr;
  }

  // The value of key, which becomes fresh when the key has none yet.
  const Value& insert(OdUInt64 key, const Value& fresh) {
    if ((m_used + 1) * 2 > m_keys.size()) grow();
    const std::size_t at = indexOf(key);
    if (m_keys[at] == 0) {
      m_keys[at] = key;
      m_values[at] = fresh;
      ++m_used;
    }
    return m_values[at];
  }

 private:
  std::size_t indexOf(OdUInt64 key) const {
    const std::size_t mask = m_keys.size() - 1;
    std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (m_keys[at] != 0 && m_keys[at] != key) at = (at + 1) & mask;
    return at;
  }

  void grow() {
    std::vector<OdUInt64> keys(std::max<std::size_t>(64, m_keys.size() * 2), 0);
    std::vector<Value> values(keys.size());
    keys.swap(m_keys);
    values.swap(m_values);
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != 0) {
        const std::size_t at = indexOf(keys[i]);
        m_keys[at] = keys[i];
        m_values[at] = values[i];
      }
  }

  std::vector<OdUInt64> m_keys;
  std::vector<Value> m_values;
  std::size_t m_used = 0;
};

OdUInt64 keyOf(const OdRcsNodeOfMainOctree* voxel) { return reinterpret_cast<std::uintptr_t>(voxel); }

// The descent from node to the voxel that holds the point, through the octants childOctant
// chooses; where a child is missing, missing(parent, octant, its cube) gives the node to go
// on with, or null to stop there.
template <class Missing>
OdRcsNodeOfMainOctree* descend(OdRcsNodeOfMainOctree* node, const OdRcsWorkPoint& point, Missing&& missing) {
  while (!node->isLeaf()) {
    OdGeExtents3d childBox;
    const OdUInt8 octant = OdRcsOctreeNode::childOctant(node->box(), point.x, point.y, point.z, childBox);
    OdRcsOctreeNode* const child = node->child(octant);
    node = child != nullptr ? static_cast<OdRcsNodeOfMainOctree*>(child) : missing(node, octant, childBox);
    if (node == nullptr) return nullptr;
  }
  return node;
}


}  // namespace

// The share of a round one thread reads and places.
struct OdPointCloudConverterImpl::RoundSlice {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<OdUInt32> misses;                  // points whose voxel did not exist yet, in order
  std::vector<OdUInt64> missKeys;                // their voxels' keys
  std::vector<OdRcsNodeOfMainOctree*> reached;   // the voxels the slice reaches, first reached first
  std::vector<OdUInt32> counts;                  // the slice's points in each of them
  std::vector<OdUInt32> voxelNumbers;            // each one's place in Distribution::voxels
  std::vector<std::size_t> next;                 // where the slice's next point of each goes in order
  std::vector<OdUInt32> slot;                    // each point's place in reached; kNoVoxel when dropped
};

// The distribution of every intake file into the voxels.
struct OdPointCloudConverterImpl::Distribution {
  // For every file.
  bool kept[256] = {};                             // by intensity byte: within the intensity window
  FlatTable<OdRcsNodeOfMainOctree*> voxelsByKey;   // every voxel made, by voxelKey
  // Releases the intake files opened for deletion, one at a time: closing a deleted file can wait
  // on its pages still being written out, and the next file need not wait with it. Every intake
  // file has gone when the distribution goes.
  OdRcsBackgroundTask deletions;

  // For the round being placed; the buffers serve every round in turn.
  OdUInt64 first = 0;                              // the file's record that points[0] holds
  // Sized unwritten: the slices' threads read and set every element of their share.
  std::vector<OdRcsWorkPoint, UninitialisedAllocator<OdRcsWorkPoint>> points;  // in file order, in the local frame
  std::vector<OdRcsNodeOfMainOctree*, UninitialisedAllocator<OdRcsNodeOfMainOctree*>> target;  // each point's voxel; null when dropped
  std::vector<RoundSlice> slices;
  std::vector<OdRcsNodeOfMainOctree*> voxels;      // the voxels reached, in the order first reached
  std::vector<std::size_t> start;                  // voxel v's points are order[start[v]] .. order[start[v + 1] - 1]
  std::vector<OdUInt32> order;                     // point numbers, voxel by voxel, in arrival order
};

void OdPointCloudConverterImpl::distributeTempFiles() {
  Distribution distribution;
  for (int byte = 0; byte < 256; ++byte) {
    OdRcsWorkPoint point;
    point.color = static_cast<OdUInt32>(byte) << kIntensityByteShift;
    distribution.kept[byte] = withinIntensityWindow(point);
  }
  // Each file as soon as it is written whole: the last may still be written while the first
  // are placed.
  for (std::size_t i = 0;; ++i) {
    const OdString path = intakeFileAt(i);
    if (path.isEmpty()) break;
    distributeIntakeFile(path, distribution);
  }
}

// The descent of every point, done for a whole intake file at once: the points are
// placed on all threads against the tree as it stands, the voxels that do not exist yet are
// created in arrival order, and every voxel then takes its points in arrival order.
void OdPointCloudConverterImpl::distributeIntakeFile(const OdString& path, Distribution& distribution) {
  OdUInt32 count = 0;
  {
    const OdStreamBufPtr in = odrcsOpenForReading(path);
    count = odrcsReadRecordCount(*in);
    // A short file would end the reading anyway; found here, it asks for no memory first.
    if (in->length() < kRcsIntakeHeaderSize + OdUInt64{count} * kRcsWorkPointSize) throw OdError(eEndOfFile);
  }
  for (OdUInt32 first = 0; first < count; first += kRoundRecords) {
    const OdUInt32 records = std::min(count - first, kRoundRecords);
    placeRound(path, first, records, distribution);
    if (first + records < count) {
      writeRound(path, distribution);
      continue;
    }
    // The intake file goes only once its points are safely in the voxel files.
    OdStreamBufPtr deletion = odrcsOpenForDeletion(path);
    writeVoxelFiles(distribution);
    distribution.deletions.start([deletion = std::move(deletion)]() mutable { deletion.release(); });
  }
  if (count == 0)
    distribution.deletions.start([deletion = odrcsOpenForDeletion(path)]() mutable { deletion.release(); });
}

// Places the records [first, first + records) of an intake file: each point's voxel, the
// voxels made in arrival order, the points listed voxel by voxel.
void OdPointCloudConverterImpl::placeRound(const OdString& path, OdUInt32 first, OdUInt32 records,
                                           Distribution& distribution) {
  try {
    distribution.first = first;
    distribution.points.resize(records);
    distribution.target.resize(records);
    const std::size_t slices = std::min(odrcsWorkerCount(), std::max<std::size_t>(1, records / kMinSlice));
    distribution.slices.resize(slices);
    for (std::size_t s = 0; s < slices; ++s) {
      RoundSlice& slice = distribution.slices[s];
      slice.begin = std::size_t{records} * s / slices;
      slice.end = std::size_t{records} * (s + 1) / slices;
      slice.misses.clear();
      slice.missKeys.clear();
      slice.reached.clear();
      slice.counts.clear();
      slice.voxelNumbers.clear();
      slice.next.clear();
    }
    distribution.voxels.clear();
  } catch (const std::bad_alloc&) {
    throw OdError(eOutOfMemory);
  }
  std::vector<RoundSlice>& slices = distribution.slices;
  odrcsRunTasks(slices.size(), [&](std::size_t s) { readAndLocate(path, distribution, slices[s]); });
  createMissingVoxels(distribution);
  odrcsRunTasks(slices.size(), [&](std::size_t s) { countBySlice(distribution, slices[s]); });
  numberVoxels(distribution);
  odrcsRunTasks(slices.size(), [&](std::size_t s) { orderBySlice(distribution, slices[s]); });
}

// The voxel files of a round before the last. A failure leaves what a failed flush of the whole
// file leaves: the intake file, opened for deletion before that flush, goes as the error passes.
void OdPointCloudConverterImpl::writeRound(const OdString& path, Distribution& distribution) {
  try {
    writeVoxelFiles(distribution);
  } catch (...) {
    try {
      odrcsDeleteTempFile(path);
    } catch (...) {
    }
    throw;
  }
}

// Reads a slice of an intake file, turns each point into its distributed form and finds the
// voxel the tree as it stands sends it to; notes the points that need a voxel not made yet.
void OdPointCloudConverterImpl::readAndLocate(const OdString& path, Distribution& distribution,
                                              RoundSlice& slice) const {
  const OdStreamBufPtr in = odrcsOpenForReading(path);
  in->seek(static_cast<OdInt64>(kRcsIntakeHeaderSize + (distribution.first + slice.begin) * kRcsWorkPointSize),
           kSeekFromStart);
  odrcsReadWorkPoints(distribution.points.data() + slice.begin, slice.end - slice.begin, *in);
  VoxelRegion last;
  for (std::size_t i = slice.begin; i < slice.end; ++i) {
    OdRcsWorkPoint& point = distribution.points[i];
    toLocalPoint(point);
    distribution.target[i] = nullptr;
    if (!distribution.kept[point.color >> kIntensityByteShift]) continue;
    if (last.voxel == nullptr || !last.holds(point)) {
      const OdUInt64 key = voxelKey(point);
      OdRcsNodeOfMainOctree* voxel = nullptr;
      if (key != 0) {
        OdRcsNodeOfMainOctree* const* const found = distribution.voxelsByKey.find(key);
        voxel = found != nullptr ? *found : nullptr;
      } else {
        voxel = findVoxel(point);
      }
      if (voxel == nullptr) {
        slice.misses.push_back(static_cast<OdUInt32>(i));
        slice.missKeys.push_back(key);
        continue;
      }
      last = VoxelRegion(voxel, root->box());
    }
    distribution.target[i] = last.voxel;
  }
}

// The intensity byte over the colour, and the position in the scan's local frame.
void OdPointCloudConverterImpl::toLocalPoint(OdRcsWorkPoint& point) const {
  point.color = (point.color & kColorMask) | static_cast<OdUInt32>(intensityByte(point.intensity))
                                                 << kIntensityByteShift;
  point.x -= centre.x;
  point.y -= centre.y;
  point.z -= centre.z;
}

bool OdPointCloudConverterImpl::withinIntensityWindow(const OdRcsWorkPoint& point) const {
  const OdUInt8 byte = static_cast<OdUInt8>(point.color >> kIntensityByteShift);
  const float percent = static_cast<float>(byte * 100.0 / 255.0);
  return !(settings->minIntensityPercent > percent || percent > settings->maxIntensityPercent);
}

// The voxel the descent reaches without creating a node; null when it would have to create one.
OdRcsNodeOfMainOctree* OdPointCloudConverterImpl::findVoxel(const OdRcsWorkPoint& point) const {
  return descend(root.get(), point, [](OdRcsNodeOfMainOctree*, OdUInt8, const OdGeExtents3d&) {
    return static_cast<OdRcsNodeOfMainOctree*>(nullptr);
  });
}

// The descent, creating nodes and voxels on the way but counting nothing.
OdRcsNodeOfMainOctree* OdPointCloudConverterImpl::findOrCreateVoxel(const OdRcsWorkPoint& point) {
  return descend(root.get(), point, [this](OdRcsNodeOfMainOctree* parent, OdUInt8 octant, const OdGeExtents3d& box) {
    return newVoxelChild(parent, octant, box);
  });
}

// In arrival order, so that voxels join the list in the order points first reach them.
void OdPointCloudConverterImpl::createMissingVoxels(Distribution& distribution) {
  OdUInt64 lastKey = 0;
  VoxelRegion last;
  for (const RoundSlice& slice : distribution.slices)
    for (std::size_t m = 0; m < slice.misses.size(); ++m) {
      const OdUInt32 i = slice.misses[m];
      const OdUInt64 key = slice.missKeys[m];
      const OdRcsWorkPoint& point = distribution.points[i];
      if (last.voxel == nullptr || (key != 0 ? key != lastKey : !last.holds(point))) {
        OdRcsNodeOfMainOctree* const* const found = key != 0 ? distribution.voxelsByKey.find(key) : nullptr;
        OdRcsNodeOfMainOctree* const voxel = found != nullptr ? *found : findOrCreateVoxel(point);
        if (key != 0) distribution.voxelsByKey.insert(key, voxel);
        last = VoxelRegion(voxel, root->box());
        lastKey = key;
      }
      distribution.target[i] = last.voxel;
    }
}

// The octants that the descent takes to the point's voxel, 3 bits a
// level after a leading 1, found with the same mid planes and the same voxel rule but without
// the tree; 0 when the voxel lies deeper than a key can tell.
OdUInt64 OdPointCloudConverterImpl::voxelKey(const OdRcsWorkPoint& point) const {
  const OdGeExtents3d& cube = root->box();
  double lo[3] = {cube.minPoint().x, cube.minPoint().y, cube.minPoint().z};
  double hi[3] = {cube.maxPoint().x, cube.maxPoint().y, cube.maxPoint().z};
  const double at[3] = {point.x, point.y, point.z};
  OdUInt64 key = 1;
  for (OdUInt32 depth = 1; depth <= kMaxKeyDepth; ++depth) {
    OdUInt64 octant = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const double mid = odrcsMidPlane(lo[axis], hi[axis]);
      const bool upper = !(at[axis] < mid);  // as childOctant: a NaN is not below
      (upper ? lo[axis] : hi[axis]) = mid;
      octant |= static_cast<OdUInt64>(upper) << axis;
    }
    key = key << 3 | octant;
    if (odrcsIsVoxelSide(leafSize, hi[0] - lo[0])) return key;  // as newVoxelChild decides
  }
  return 0;
}

// The voxels a slice reaches in the order it first reaches them, and its points in each.
void OdPointCloudConverterImpl::countBySlice(Distribution& distribution, RoundSlice& slice) const {
  FlatTable<OdUInt32> numbering;
  slice.slot.resize(slice.end - slice.begin);
  const OdRcsNodeOfMainOctree* previous = nullptr;
  OdUInt32 previousSlot = kNoVoxel;
  for (std::size_t i = slice.begin; i < slice.end; ++i) {
    OdRcsNodeOfMainOctree* const voxel = distribution.target[i];
    if (voxel == nullptr) {
      slice.slot[i - slice.begin] = kNoVoxel;
      continue;
    }
    if (voxel != previous) {
      previousSlot = numbering.insert(keyOf(voxel), static_cast<OdUInt32>(slice.reached.size()));
      if (previousSlot == slice.reached.size()) {
        slice.reached.push_back(voxel);
        slice.counts.push_back(0);
      }
      previous = voxel;
    }
    slice.slot[i - slice.begin] = previousSlot;
    ++slice.counts[previousSlot];
  }
}

// Numbers the voxels in the order the file first reaches them and gives each slice the place
// of its first point in each voxel's run: the runs of the slices follow one another.
void OdPointCloudConverterImpl::numberVoxels(Distribution& distribution) const {
  FlatTable<OdUInt32> numbering;
  std::vector<std::size_t> sizes;
  for (RoundSlice& slice : distribution.slices)
    for (std::size_t s = 0; s < slice.reached.size(); ++s) {
      const OdUInt32 v =
          numbering.insert(keyOf(slice.reached[s]), static_cast<OdUInt32>(distribution.voxels.size()));
      if (v == distribution.voxels.size()) {
        distribution.voxels.push_back(slice.reached[s]);
        sizes.push_back(0);
      }
      slice.voxelNumbers.push_back(v);
      sizes[v] += slice.counts[s];
    }
  distribution.start.assign(distribution.voxels.size() + 1, 0);
  for (std::size_t v = 0; v < sizes.size(); ++v) distribution.start[v + 1] = distribution.start[v] + sizes[v];
  std::vector<std::size_t> runEnd(distribution.start.begin(), distribution.start.end() - 1);  // as filled so far
  for (RoundSlice& slice : distribution.slices)
    for (std::size_t s = 0; s < slice.reached.size(); ++s) {
      std::size_t& end = runEnd[slice.voxelNumbers[s]];
      slice.next.push_back(end);
      end += slice.counts[s];
    }
  distribution.order.resize(distribution.start.back());
}

void OdPointCloudConverterImpl::orderBySlice(Distribution& distribution, RoundSlice& slice) const {
  for (std::size_t i = slice.begin; i < slice.end; ++i) {
    const OdUInt32 s = slice.slot[i - slice.begin];
    if (s != kNoVoxel) distribution.order[slice.next[s]++] = static_cast<OdUInt32>(i);
  }
}

// Each voxel counts its points on the thread that stores them; the nodes above the voxels are
// counted afterwards, as the descent would have counted them.
void OdPointCloudConverterImpl::writeVoxelFiles(Distribution& distribution) {
  const std::size_t voxelCount = distribution.voxels.size();
  std::vector<OdGeExtents3d> boxes(voxelCount);
  storeRecords(distribution.voxels, distribution.points.data(), distribution.order.data(), distribution.start,
               [&](std::size_t v) {
                 const OdUInt32* const order = distribution.order.data() + distribution.start[v];
                 const std::size_t n = distribution.start[v + 1] - distribution.start[v];
                 boxes[v] = boxOf(distribution.points.data(), order, n);
                 distribution.voxels[v]->countPoints(n, boxes[v]);
               });
  for (std::size_t v = 0; v < voxelCount; ++v) {
    const OdUInt64 n = distribution.start[v + 1] - distribution.start[v];
    for (OdRcsOctreeNode* node = distribution.voxels[v]->parent(); node != nullptr; node = node->parent())
      static_cast<OdRcsNodeOfMainOctree*>(node)->countPoints(n, boxes[v]);
  }
}

void OdPointCloudConverterImpl::storeRecords(const std::vector<OdRcsNodeOfMainOctree*>& voxels,
                                             const OdRcsWorkPoint* points, const OdUInt32* order,
                                             const std::vector<std::size_t>& start,
                                             const std::function<void(std::size_t)>& beforeStoring) {
  // Where each voxel's records go, decided in list order on this thread: the budget is counted
  // without a lock, and the shared records are given their places in the same order.
  const std::size_t count = voxels.size();
  std::vector<Storage> storage;
  std::vector<OdUInt64> sharedFirst;  // by voxel: the place of its records in the shared record file
  std::vector<std::size_t> ranges;    // ranges[r] .. ranges[r + 1] - 1: the voxels of task r
  try {
    storage.resize(count);
    sharedFirst.resize(count);
    ranges.push_back(0);
  } catch (const std::bad_alloc&) {
    throw OdError(eOutOfMemory);
  }
  OdUInt64 sharing = 0;
  std::size_t rangeRecords = 0;
  for (std::size_t v = 0; v < count; ++v) {
    const OdRcsNodeOfMainOctree* const voxel = voxels[v];
    const OdUInt64 adding = voxel->bufferedPoints() + (start[v + 1] - start[v]);
    const OdUInt64 held = voxel->heldPoints();
    const OdUInt64 kept = held + voxel->sharedPoints();
    std::size_t writing = adding;
    if (adding == 0) {
      storage[v] = Storage::kNothing;
    } else if ((!voxel->recordsHeld() && !voxel->recordsShared()) || kept + adding > mostHeldPerVoxel) {
      storage[v] = Storage::kOwnFile;
      writing += kept;
      heldRecords -= held;
    } else if (voxel->recordsHeld() && heldRecords + adding <= heldBudget) {
      storage[v] = Storage::kHeld;
      heldRecords += adding;
    } else {
      storage[v] = Storage::kShared;
      sharedFirst[v] = sharing;
      sharing += held + adding;
      writing += held;
      heldRecords -= held;
    }
    rangeRecords += writing;
    if (rangeRecords >= kStoreRangeRecords || v + 1 - ranges.back() >= kStoreRangeVoxels) {
      ranges.push_back(v + 1);
      rangeRecords = 0;
    }
  }
  if (ranges.back() != count) ranges.push_back(count);
  if (sharing > 0) {
    const OdUInt64 first = sharedFiles.reserveRecords(sharing);
    for (std::size_t v = 0; v < count; ++v) sharedFirst[v] += first;
  }

  odrcsRunTasks(ranges.size() - 1, [&](std::size_t r) {
    // The shared records of the range lie one after another in the file: written in blocks, and
    // the voxels take them as theirs once all are written.
    std::vector<OdUInt8> block;
    OdUInt64 blockFirst = 0;
    std::size_t blockRecords = 0;
    const auto writeBlock = [&] {
      sharedFiles.writeRecords(blockFirst, block.data(), blockRecords);
      blockFirst += blockRecords;
      blockRecords = 0;
    };
    bool anyShared = false;
    for (std::size_t v = ranges[r]; v < ranges[r + 1]; ++v) {
      OdRcsNodeOfMainOctree* const voxel = voxels[v];
      const OdUInt32* const own = order + start[v];
      const std::size_t n = start[v + 1] - start[v];
      if (beforeStoring) beforeStoring(v);
      switch (storage[v]) {
        case Storage::kNothing:
          break;
        case Storage::kHeld:
          voxel->holdPoints(points, own, n);
          break;
        case Storage::kOwnFile:
          voxel->flushPoints(points, own, n);
          break;
        case Storage::kShared: {
          if (!anyShared) blockFirst = sharedFirst[v];
          anyShared = true;
          const std::size_t records = voxel->heldPoints() + voxel->bufferedPoints() + n;
          if (blockRecords > 0 && (blockRecords + records) * kRcsWorkPointSize > kSharedBlockBytes) writeBlock();
          if (block.size() < (blockRecords + records) * kRcsWorkPointSize)
            block.resize(std::max(kSharedBlockBytes, (blockRecords + records) * kRcsWorkPointSize));
          voxel->encodeRecords(points, own, n, block.data() + blockRecords * kRcsWorkPointSize);
          blockRecords += records;
          break;
        }
      }
    }
    if (blockRecords > 0) writeBlock();
    for (std::size_t v = ranges[r]; v < ranges[r + 1]; ++v) {
      if (storage[v] != Storage::kShared) continue;
      OdRcsNodeOfMainOctree* const voxel = voxels[v];
      const std::size_t records = voxel->heldPoints() + voxel->bufferedPoints() + (start[v + 1] - start[v]);
      voxel->recordsSharedAt(sharedFiles, sharedFirst[v], static_cast<OdUInt32>(records));
    }
  });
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

OdRcsNodeOfMainOctree* OdPointCloudConverterImpl::newVoxelChild(OdRcsNodeOfMainOctree* parent, OdUInt8 octant,
                                                                const OdGeExtents3d& box) {
  OdRcsNodeOfMainOctree* const child = parent->addChild(octant, box);
  if (odrcsIsVoxelSide(leafSize, box.maxPoint().x - box.minPoint().x)) {
    child->setLeaf(true);
    voxels.push_back(child);  // named when its first records go to a file
  }
  return child;
}
