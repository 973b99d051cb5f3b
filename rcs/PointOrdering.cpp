// The voxel's depth structure and the final order of its kept points.

#include <algorithm>

#include "OdError.h"
#include "OdErrorTypes.h"
#include "PointShuffle.h"
#include "VoxelBuilder.h"

OdUInt32 OdRcsVoxelBuilder::walkTree(OdArray<OdUInt32>& kept, OdInt32* innerCounts, OdInt32* leafCounts) {
  OdUInt32 keptSoFar = 0;
  odrcsWalkBreadthFirst(treeRoot.get(), nodeQueue, [&](const OdRcsNodeOfIntraNodeTree* node, std::size_t) {
    const OdUInt32 d = node->depth();
    if (d >= kMaxTreeDepth) throw OdError(OdString(L"Tree depth is deeper than max depth!"));
    if (static_cast<OdInt64>(d) >= voxel->levels()) voxel->setLevels(static_cast<OdInt32>(d + 1));
    if (node->isLeaf()) {
      ++leafCounts[d];
      if (node->pointIndexCount() > 1)
        throw OdError(OdString(L"More than one point per node of internal tree!"));
      kept.at(keptSoFar) = node->pointIndex(0);
      ++keptSoFar;
      return;
    }
    ++innerCounts[d];
    ++innerNodeCount;
  });
  return keptSoFar;
}

void OdRcsVoxelBuilder::orderPoints() {
  const OdUInt32 loaded = static_cast<OdUInt32>(points.size());
  OdArray<OdUInt32> kept;
  OdInt32 innerCounts[kMaxTreeDepth] = {};
  OdInt32 leafCounts[kMaxTreeDepth] = {};
  // The normal estimation walked this very tree in the same order; a tree the guards below
  // would reject is walked again, so that they raise as they would.
  const bool walked = walkedRoot != nullptr && walkedRoot == treeRoot.get() && walkedRoot == pooledRoot &&
                      treeWalk.regular && treeWalkKept.size() <= loaded;
  if (walked) {
    if (static_cast<OdInt64>(treeWalk.deepest) >= voxel->levels())
      voxel->setLevels(static_cast<OdInt32>(treeWalk.deepest + 1));
    std::copy(treeWalk.innerCounts, treeWalk.innerCounts + kMaxTreeDepth, innerCounts);
    std::copy(treeWalk.leafCounts, treeWalk.leafCounts + kMaxTreeDepth, leafCounts);
    innerNodeCount += treeWalk.innerNodes;
    kept.swap(treeWalkKept);
    keptCount = static_cast<OdUInt32>(kept.size());
  } else {
    kept.setLogicalLength(loaded);
    keptCount = walkTree(kept, innerCounts, leafCounts);
  }
  walkedRoot = nullptr;

  if (keptCount == loaded) {
    // Nothing was dropped: the order of the first shuffle stands.
    orderedPoints = &points;
  } else {
    ownOrderedPoints = OdCountedPtr<OdRcsWorkPointArray>(new OdRcsWorkPointArray(keptCount));
    OdRcsWorkPointArray& survivors = *ownOrderedPoints;
    for (OdUInt32 j = 0; j < keptCount; ++j) survivors[j] = points.at(kept[j]);
    OdRcsWorkPointArray().swap(points);
    orderedPoints = ownOrderedPoints.get();
    // Walk order is level by level; the stored order must be random again.
    odrcsShuffleFreshlySeeded(survivors);
  }
  voxel->setInnerNodeCounts(innerCounts);
  voxel->setLeafCounts(leafCounts);
  voxel->setNumPoints(keptCount);
}
