// Normals of a voxel's kept points: a plane fitted to the kept points in a growing cube
// around each one, found through the voxel's inner octree.

#include <algorithm>
#include <cmath>

#include "FlatIntraNodeTree.h"
#include "NormalIndex.h"
#include "PlaneFit.h"
#include "VoxelBuilder.h"

namespace {

// The cube of half-side h x cell around p.
OdGeExtents3d queryCube(const OdGePoint3d& p, float h, double cell) {
  const double u = static_cast<double>(h) * cell;
  return OdGeExtents3d(OdGePoint3d(p.x - u, p.y - u, p.z - u), OdGePoint3d(p.x + u, p.y + u, p.z + u));
}

}  // namespace

void OdRcsVoxelBuilder::estimateNormals(OdRcsFlatIntraNodeTree& tree) {
  const OdUInt32 count = tree.pointCount();
  if (count < kMinNeighbours) return;
  // Twice the side of the deepest cells.
  const double cell = tree.rootSide() / std::pow(2.0, static_cast<double>(tree.deepestLevel()) - 1.0);
  tree.indexColumns(cell);
  if (!partRunner || count <= normalsPerPart) {
    search.growth = 1.0f;
    estimateNormalsOf(tree, 0, count, cell, search);
    return;
  }
  // A point's normal depends on the finished tree alone: parts give the normals one loop gives.
  const std::size_t parts = (std::size_t(count) + normalsPerPart - 1) / normalsPerPart;
  partRunner(parts, [&](std::size_t part) {
    NeighbourSearch own;
    const OdUInt32 first = static_cast<OdUInt32>(part * normalsPerPart);
    estimateNormalsOf(tree, first, first + std::min(count - first, normalsPerPart), cell, own);
  });
}

void OdRcsVoxelBuilder::estimateNormalsOf(OdRcsFlatIntraNodeTree& tree, OdUInt32 first, OdUInt32 last, double cell,
                                          NeighbourSearch& search) {
  // Planes are fitted a few at a time: the points waiting hold their neighbours in fitPositions.
  int waiting = 0;
  OdUInt32 waitingSlots[kMostPlanesAtOnce];
  const auto fitWaiting = [&] {
    const OdGePoint3d* sets[kMostPlanesAtOnce];
    OdUInt32 counts[kMostPlanesAtOnce];
    OdGePlane planes[kMostPlanesAtOnce];
    for (int k = 0; k < waiting; ++k) {
      sets[k] = search.fitPositions[k].data();
      counts[k] = static_cast<OdUInt32>(search.fitPositions[k].size());
    }
    fitPlanes(sets, counts, planes, waiting);
    for (int k = 0; k < waiting; ++k) setNormal(tree.pointIndex(waitingSlots[k]), planes[k]);
    waiting = 0;
  };
  for (OdUInt32 slot = first; slot < last; ++slot) {
    findNeighbours(tree, slot, cell, search);
    if (search.neighbours.empty()) continue;
    // The plane's sums run over the neighbours in slot order, as the walk lists them.
    OdRcsFlatIntraNodeTree::positionsInSlotOrder(search.neighbours, search.fitPositions[waiting]);
    waitingSlots[waiting++] = slot;
    if (waiting == kMostPlanesAtOnce) fitWaiting();
  }
  fitWaiting();
}

void OdRcsVoxelBuilder::setNormal(OdUInt32 index, const OdGePlane& plane) {
  const OdGeVector3d& n = plane.normal();
  points.at(index).normalIndex =
      static_cast<OdInt16>(encodeNormal(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)));
}

// The neighbours are the kept points in the cube of half-side h x cell for the first h of
// 1, 2, 4, ... whose cube holds at least 9 of them. Searching once with the h the previous
// point needed (its leaf is usually near) and narrowing the result down finds the same points
// as searching with every h in turn, since a smaller cube's points are those of a larger one
// that lie inside it; the fit takes them in slot order.
void OdRcsVoxelBuilder::findNeighbours(OdRcsFlatIntraNodeTree& tree, OdUInt32 slot, double cell,
                                        NeighbourSearch& search) {
  const OdGePoint3d p = tree.position(slot);
  OdArray<OdRcsFlatIntraNodeTree::KeptPoint>& neighbours = search.neighbours;
  float h = search.growth;
  OdGeExtents3d cube = queryCube(p, h, cell);
  neighbours.clear();
  tree.gatherAnyOrder(neighbours, slot, cube.minPoint(), cube.maxPoint(), search.queue);
  // Once the cube holds the whole voxel every kept point is in it, so this ends.
  while (neighbours.size() < kMinNeighbours && std::isfinite(h)) {
    h = h + h;
    cube = queryCube(p, h, cell);
    neighbours.clear();
    tree.gatherAnyOrder(neighbours, slot, cube.minPoint(), cube.maxPoint(), search.queue);
  }
  if (neighbours.size() >= kMinNeighbours) narrowNeighbours(p, cell, h, neighbours);
  search.growth = std::isfinite(h) ? h : 1.0f;
}

// Keeps the neighbours of the smallest h, from 1 up to h, whose cube holds at least 9. A smaller
// cube holds no more points (its faces move inward however they round), so the search goes down
// from h and stops at the first cube holding fewer: mostly the very first, h/2.
void OdRcsVoxelBuilder::narrowNeighbours(const OdGePoint3d& p, double cell, float& h,
                                         OdArray<OdRcsFlatIntraNodeTree::KeptPoint>& neighbours) {
  const auto inside = [](const OdRcsFlatIntraNodeTree::KeptPoint& found, const OdGeExtents3d& cube) {
    return OdRcsFlatIntraNodeTree::isInside(found.position, cube.minPoint(), cube.maxPoint());
  };
  float narrowest = h;
  for (float smaller = h * 0.5f; smaller >= 1.0f; smaller = smaller * 0.5f) {
    const OdGeExtents3d cube = queryCube(p, smaller, cell);
    OdUInt32 count = 0;
    for (const OdRcsFlatIntraNodeTree::KeptPoint& found : neighbours) count += inside(found, cube) ? 1u : 0u;
    if (count < kMinNeighbours) break;
    narrowest = smaller;
  }
  if (narrowest == h) return;
  const OdGeExtents3d cube = queryCube(p, narrowest, cell);
  std::size_t kept = 0;
  for (const OdRcsFlatIntraNodeTree::KeptPoint& found : neighbours)
    if (inside(found, cube)) neighbours[kept++] = found;
  neighbours.resize(kept);
  h = narrowest;
}

