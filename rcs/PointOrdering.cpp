// The voxel's depth structure and the final order of its kept points.

#include <algorithm>

#include "OdError.h"
#include "OdErrorTypes.h"
#include "PointShuffle.h"
#include "VoxelBuilder.h"

void OdRcsVoxelBuilder::refuseFault(const OdRcsFlatIntraNodeTree::Walk& walk) {
  using Fault = OdRcsFlatIntraNodeTree::Walk::Fault;
  // Depths never fall along a breadth-first walk: the nodes before the faulty one end one
  // level below it, or at it when the node itself counts.
  const OdUInt32 levels = walk.fault == Fault::kTooDeep ? walk.faultDepth : walk.faultDepth + 1;
  if (static_cast<OdInt64>(levels) > voxel->levels()) voxel->setLevels(static_cast<OdInt32>(levels));
  switch (walk.fault) {
    case Fault::kNone:
      return;
    case Fault::kTooDeep:
      throw OdError(OdString(L"Tree depth is deeper than max depth!"));
    case Fault::kSeveralPoints:
      throw OdError(OdString(L"More than one point per node of internal tree!"));
    case Fault::kEmptyLeaf:
      throw OdError_InvalidIndex();
  }
}

void OdRcsVoxelBuilder::orderPoints(const OdRcsFlatIntraNodeTree::Walk& walk, OdArray<OdUInt32> kept) {
  refuseFault(walk);
  const OdUInt32 loaded = static_cast<OdUInt32>(points.size());
  if (kept.size() > loaded) throw OdError_InvalidIndex();
  if (static_cast<OdInt64>(walk.deepest) >= voxel->levels()) voxel->setLevels(static_cast<OdInt32>(walk.deepest + 1));
  innerNodeCount += walk.innerNodes;
  keptCount = static_cast<OdUInt32>(kept.size());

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
  voxel->setInnerNodeCounts(walk.innerCounts);
  voxel->setLeafCounts(walk.leafCounts);
  voxel->setNumPoints(keptCount);
}
