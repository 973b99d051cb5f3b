#include <algorithm>
#include <limits>
#include <new>
#include <unordered_map>
#include <vector>

#include "OdError.h"
#include "ParallelWork.h"
#include "PointCloudConverterImpl.h"
#include "RxKit.h"
#include "SpatialRules.h"
#include "SystemServices.h"

// An overfull voxel is split into its eight octants, and each octant that is still overfull is
// split again, pass after pass. The passes are not run one by one here: the counts of every
// level are found first by reading the voxel's file (a read per two levels, on all threads), and then
// its records go once, in file order, to the voxels the passes would have left them in. Every
// voxel gets the same records in the same order, and the voxel list is put in the order the
// passes would have given it.

namespace {

constexpr OdUInt32 kSplitRound = 1000000;      // records placed at a time, as in the distribution
constexpr std::size_t kMinSplitSlice = 65536;  // records per thread, below which a thread costs more than it saves
constexpr OdUInt32 kReadBlockRecords = 4096;
constexpr OdUInt32 kMergeBatch = 1000;   // near-duplicates are compared within this many records
constexpr OdUInt32 kMergeDepth = 8;      // from this depth a split into one octant merges
constexpr OdUInt32 kNone = std::numeric_limits<OdUInt32>::max();
constexpr OdUInt32 kSlotsPerNode = 8 + 8 * 8;  // a counted node's octants, then theirs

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

// A node of the subtree under the voxel being split.
struct SplitNode {
  OdRcsNodeOfMainOctree* node = nullptr;
  OdUInt32 children[8] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};  // places in the table
  OdUInt64 first = 0;      // the first of the voxel's records that it holds
  bool split = false;      // its records go on to its children
  bool counted = false;    // its children are known
  OdUInt32 slotBase = 0;   // while its children are counted: where their slots start
  OdUInt32 target = kNone; // when not split: its number among the voxels the records go to
};

// The records [begin, end) of the voxel's file, and what a thread counting them finds, by slot.
struct SplitSlice {
  OdUInt64 begin = 0;
  OdUInt64 end = 0;
  std::vector<OdUInt64> counts;
  std::vector<OdUInt64> firsts;       // the first record there
  std::vector<OdGeExtents3d> boxes;   // the records' box
  std::vector<OdGeExtents3d> cubes;   // the octant's cube
};

// The records [begin, end) of a round being placed, and where a thread puts them, by target.
struct PlaceSlice {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<std::size_t> counts;
  std::vector<std::size_t> next;  // where the slice's next record goes in order
};

}  // namespace

// The subtree being made under one overfull voxel, and the records of one round on their way.
struct OdPointCloudConverterImpl::SplitTree {
  OdRcsNodeOfMainOctree* voxel = nullptr;
  std::vector<SplitNode> table;             // the voxel first, then its descendants as found
  std::vector<SplitSlice> slices;
  std::vector<OdRcsNodeOfMainOctree*> targets;
  std::vector<OdRcsNodeOfMainOctree*> merging;  // only children of a split from kMergeDepth on
  // For the round being placed.
  std::vector<OdRcsWorkPoint> points;
  std::vector<OdUInt32> targetOf;
  std::vector<std::size_t> start;  // target t's records are order[start[t]] .. order[start[t + 1] - 1]
  std::vector<OdUInt32> order;

  // The place of the node the record reaches: the first that is not split, or the split node
  // whose children are still being counted, with octant and cube set to the record's octant.
  OdUInt32 reach(const OdRcsWorkPoint& point, OdUInt8& octant, OdGeExtents3d& cube) const {
    OdUInt32 at = 0;
    for (;;) {
      const SplitNode& node = table[at];
      if (!node.split) return at;
      octant = OdRcsOctreeNode::childOctant(node.node->box(), point.x, point.y, point.z, cube);
      if (!node.counted) return at;
      at = node.children[octant];
    }
  }
};

void OdPointCloudConverterImpl::splitOverfullVoxels() {
  std::vector<OdRcsNodeOfMainOctree*> pending;
  for (OdRcsNodeOfMainOctree* voxel : voxels)
    if (voxel->numPoints() >= kSplitThreshold) pending.push_back(voxel);
  if (pending.empty()) return;
  SplitOrder order;
  while (!pending.empty()) {
    OdRcsNodeOfMainOctree* const voxel = pending.back();
    pending.pop_back();
    SplitTree tree;
    splitVoxel(voxel, tree, order);
    // A merge changes the count the next pass looks at; the merged voxel starts a split of its own.
    for (OdRcsNodeOfMainOctree* const onlyChild : tree.merging) {
      mergeNearDuplicates(onlyChild);
      if (onlyChild->numPoints() >= kSplitThreshold) pending.push_back(onlyChild);
    }
  }
  orderVoxelsAsPasses(order);
}

// The list as pass after pass leaves it: the voxels split in a pass leave it, and their children
// join its end, voxel by voxel, each one's children in the order its records first reach them.
void OdPointCloudConverterImpl::orderVoxelsAsPasses(const SplitOrder& childrenInOrder) {
  std::vector<OdRcsNodeOfMainOctree*> list(voxels.begin(), voxels.end());
  std::vector<OdRcsNodeOfMainOctree*> next;
  std::vector<OdRcsNodeOfMainOctree*> joining;
  for (bool split = true; split;) {
    split = false;
    next.clear();
    joining.clear();
    for (OdRcsNodeOfMainOctree* const voxel : list) {
      if (voxel->isLeaf()) {
        next.push_back(voxel);
        continue;
      }
      split = true;
      const std::vector<OdRcsNodeOfMainOctree*>& children = childrenInOrder.at(voxel);
      joining.insert(joining.end(), children.begin(), children.end());
    }
    next.insert(next.end(), joining.begin(), joining.end());
    list.swap(next);
  }
  voxels.clear();
  for (OdRcsNodeOfMainOctree* const voxel : list) voxels.push_back(voxel);
}

// Splits the voxel as far as the passes would, stopping at an only child of a split from
// kMergeDepth on (tree.merging lists them; their records are still to be merged).
void OdPointCloudConverterImpl::splitVoxel(OdRcsNodeOfMainOctree* voxel, SplitTree& tree, SplitOrder& order) {
  try {
    tree.voxel = voxel;
    tree.table.resize(1);
    tree.table[0].node = voxel;
    tree.table[0].split = true;
    const OdUInt64 records = voxel->numPoints();
    const std::size_t slices =
        static_cast<std::size_t>(std::min<OdUInt64>(odrcsWorkerCount(), std::max<OdUInt64>(1, records / kMinSplitSlice)));
    tree.slices.resize(slices);
    for (std::size_t s = 0; s < slices; ++s) {
      tree.slices[s].begin = records * s / slices;
      tree.slices[s].end = records * (s + 1) / slices;
    }
  } catch (const std::bad_alloc&) {
    throw OdError(eOutOfMemory);
  }
  while (countNextLevels(tree, order)) {
  }
  for (OdUInt32 at = 0; at < tree.table.size(); ++at) {
    SplitNode& node = tree.table[at];
    if (node.split) continue;
    node.target = static_cast<OdUInt32>(tree.targets.size());
    tree.targets.push_back(node.node);
  }
  for (OdUInt64 first = 0; first < voxel->numPoints(); first += kSplitRound)
    placeSplitRound(tree, first, static_cast<OdUInt32>(std::min<OdUInt64>(voxel->numPoints() - first, kSplitRound)));

  OdStreamBufPtr deletion = odrcsOpenForDeletion(voxel->filePath());
  deletion.release();
}

// Counts the records in the octants of every split node whose children are not known yet, and
// in the octants of those octants: makes the children and decides which of them the passes
// split, and of those the children too, two levels a read. False when there were none.
bool OdPointCloudConverterImpl::countNextLevels(SplitTree& tree, SplitOrder& order) {
  std::vector<OdUInt32> counting;
  for (OdUInt32 at = 0; at < tree.table.size(); ++at)
    if (tree.table[at].split && !tree.table[at].counted) {
      tree.table[at].slotBase = static_cast<OdUInt32>(counting.size() * kSlotsPerNode);
      counting.push_back(at);
    }
  if (counting.empty()) return false;
  const std::size_t slots = counting.size() * kSlotsPerNode;
  try {
    for (SplitSlice& slice : tree.slices) {
      slice.counts.assign(slots, 0);
      slice.firsts.assign(slots, 0);
      slice.boxes.assign(slots, OdGeExtents3d());
      slice.cubes.assign(slots, OdGeExtents3d());
    }
  } catch (const std::bad_alloc&) {
    throw OdError(eOutOfMemory);
  }
  odrcsRunTasks(tree.slices.size(), [&](std::size_t s) {
    SplitSlice& slice = tree.slices[s];
    const auto count = [&slice](std::size_t slot, OdUInt64 record, const OdRcsWorkPoint& point,
                                const OdGeExtents3d& cube) {
      if (slice.counts[slot]++ == 0) {
        slice.firsts[slot] = record;
        slice.cubes[slot] = cube;
      }
      slice.boxes[slot].addPoint(OdGePoint3d(point.x, point.y, point.z));
    };
    const OdStreamBufPtr in = odrcsOpenForReading(tree.voxel->filePath());
    in->seek(static_cast<OdInt64>(slice.begin * kRcsWorkPointSize), kSeekFromStart);
    OdRcsWorkPoint block[kReadBlockRecords];
    for (OdUInt64 i = slice.begin; i < slice.end;) {
      const OdUInt32 records = static_cast<OdUInt32>(std::min<OdUInt64>(slice.end - i, kReadBlockRecords));
      odrcsReadWorkPoints(block, records, *in);
      for (OdUInt32 b = 0; b < records; ++b, ++i) {
        const OdRcsWorkPoint& point = block[b];
        OdUInt8 octant = 0;
        OdGeExtents3d cube;
        const SplitNode& node = tree.table[tree.reach(point, octant, cube)];
        if (!node.split) continue;
        OdGeExtents3d innerCube;
        const OdUInt8 inner = OdRcsOctreeNode::childOctant(cube, point.x, point.y, point.z, innerCube);
        count(node.slotBase + octant, i, point, cube);
        count(node.slotBase + 8 + octant * 8 + inner, i, point, innerCube);
      }
    }
  });

  for (const OdUInt32 parentAt : counting) {
    const OdUInt32 base = tree.table[parentAt].slotBase;
    makeCountedChildren(tree, order, parentAt, base);
    for (OdUInt8 octant = 0; octant < 8; ++octant) {
      const OdUInt32 childAt = tree.table[parentAt].children[octant];
      if (childAt != kNone && tree.table[childAt].split) makeCountedChildren(tree, order, childAt, base + 8 + octant * 8);
    }
  }
  return true;
}

// Makes the children of the split node at parentAt from the counts in the slots from slot on,
// one an octant, and decides which of them the passes split.
void OdPointCloudConverterImpl::makeCountedChildren(SplitTree& tree, SplitOrder& order, OdUInt32 parentAt,
                                                    OdUInt32 slot) {
  struct Found {
    OdUInt8 octant;
    OdUInt64 count;
    OdUInt64 first;
    OdGeExtents3d box;
    OdGeExtents3d cube;
  };
  std::vector<Found> found;
  for (OdUInt8 octant = 0; octant < 8; ++octant) {
    Found child{octant, 0, 0, OdGeExtents3d(), OdGeExtents3d()};
    for (const SplitSlice& slice : tree.slices) {
      if (slice.counts[slot + octant] == 0) continue;
      if (child.count == 0) {
        child.first = slice.firsts[slot + octant];
        child.cube = slice.cubes[slot + octant];
      }
      child.count += slice.counts[slot + octant];
      child.box.addExt(slice.boxes[slot + octant]);
    }
    if (child.count > 0) found.push_back(child);
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.first < b.first; });
  OdRcsNodeOfMainOctree* const parent = tree.table[parentAt].node;
  const bool merges = parent->depth() >= kMergeDepth && found.size() == 1;
  std::vector<OdRcsNodeOfMainOctree*>& children = order[parent];
  for (const Found& child : found) {
    OdRcsNodeOfMainOctree* const node = parent->addChild(child.octant, child.cube);
    node->setLeaf(true);
    node->countPoints(child.count, child.box);
    children.push_back(node);
    SplitNode entry;
    entry.node = node;
    entry.first = child.first;
    entry.split = !merges && child.count >= kSplitThreshold;
    if (entry.split) node->setLeaf(false);
    if (merges) tree.merging.push_back(node);
    tree.table[parentAt].children[child.octant] = static_cast<OdUInt32>(tree.table.size());
    tree.table.push_back(entry);
  }
  parent->setLeaf(false);
  tree.table[parentAt].counted = true;
}

// Places the voxel's records [first, first + records): each record's target, the records listed
// target by target in file order, and the targets' shares stored on all threads.
void OdPointCloudConverterImpl::placeSplitRound(SplitTree& tree, OdUInt64 first, OdUInt32 records) {
  const std::size_t targets = tree.targets.size();
  std::vector<PlaceSlice> slices;
  try {
    tree.points.resize(records);
    tree.targetOf.resize(records);
    const std::size_t count = std::min<std::size_t>(odrcsWorkerCount(), std::max<std::size_t>(1, records / kMinSplitSlice));
    slices.resize(count);
    for (std::size_t s = 0; s < count; ++s) {
      slices[s].begin = std::size_t{records} * s / count;
      slices[s].end = std::size_t{records} * (s + 1) / count;
      slices[s].counts.assign(targets, 0);
    }
  } catch (const std::bad_alloc&) {
    throw OdError(eOutOfMemory);
  }
  odrcsRunTasks(slices.size(), [&](std::size_t s) {
    PlaceSlice& slice = slices[s];
    const OdStreamBufPtr in = odrcsOpenForReading(tree.voxel->filePath());
    in->seek(static_cast<OdInt64>((first + slice.begin) * kRcsWorkPointSize), kSeekFromStart);
    odrcsReadWorkPoints(tree.points.data() + slice.begin, slice.end - slice.begin, *in);
    for (std::size_t i = slice.begin; i < slice.end; ++i) {
      OdUInt8 octant = 0;
      OdGeExtents3d cube;
      const OdUInt32 target = tree.table[tree.reach(tree.points[i], octant, cube)].target;
      tree.targetOf[i] = target;
      ++slice.counts[target];
    }
  });

  tree.start.assign(targets + 1, 0);
  for (std::size_t t = 0; t < targets; ++t) {
    std::size_t total = 0;
    for (const PlaceSlice& slice : slices) total += slice.counts[t];
    tree.start[t + 1] = tree.start[t] + total;
  }
  for (PlaceSlice& slice : slices) slice.next.resize(targets);
  for (std::size_t t = 0; t < targets; ++t) {
    std::size_t at = tree.start[t];
    for (PlaceSlice& slice : slices) {
      slice.next[t] = at;
      at += slice.counts[t];
    }
  }
  tree.order.resize(records);
  odrcsRunTasks(slices.size(), [&](std::size_t s) {
    PlaceSlice& slice = slices[s];
    for (std::size_t i = slice.begin; i < slice.end; ++i)
      tree.order[slice.next[tree.targetOf[i]]++] = static_cast<OdUInt32>(i);
  });
  storeRecords(tree.targets, tree.points.data(), tree.order.data(), tree.start);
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
