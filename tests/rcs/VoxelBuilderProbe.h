#pragma once
// Access to a voxel builder's state between its steps, for tests.

#include <vector>

#include "GeExtents3d.h"
#include "NormalIndex.h"
#include "PlaneFit.h"
#include "VoxelBuilder.h"

struct OdRcsVoxelBuilderProbe {
  using B = OdRcsVoxelBuilder;
  static OdRcsWorkPointArray& points(B& b) { return b.points; }
  static const OdRcsWorkPointArray* orderedPoints(const B& b) { return b.orderedPoints; }
  static bool ordersLoadedPoints(const B& b) { return b.orderedPoints == &b.points; }
  static OdRcsNodeOfIntraNodeTree* root(const B& b) { return b.treeRoot.get(); }
  static OdUInt32 innerNodeCount(const B& b) { return b.innerNodeCount; }
  static OdUInt32 keptCount(const B& b) { return b.keptCount; }
  static OdUInt32 deepestLevel(const B& b) { return b.deepestLevel; }

  // A root over cube, owned by the builder, with no children yet.
  static OdRcsNodeOfIntraNodeTree* makeRoot(B& b, const OdGeExtents3d& cube) {
    b.treeRoot = OdCountedPtr<OdRcsNodeOfIntraNodeTree>(new OdRcsNodeOfIntraNodeTree);
    b.treeRoot->setBox(cube);
    return b.treeRoot.get();
  }
  // A child at octant with the octant's cube; a leaf when asked.
  static OdRcsNodeOfIntraNodeTree* addChild(OdRcsNodeOfIntraNodeTree* parent, OdUInt8 octant, bool leaf) {
    OdGeExtents3d cube;
    const OdGePoint3d& lo = parent->box().minPoint();
    const OdGePoint3d& hi = parent->box().maxPoint();
    const OdGePoint3d mid(lo.x + (hi.x - lo.x) * 0.5, lo.y + (hi.y - lo.y) * 0.5, lo.z + (hi.z - lo.z) * 0.5);
    const bool ux = octant & 1, uy = octant & 2, uz = octant & 4;
    cube.set(OdGePoint3d(ux ? mid.x : lo.x, uy ? mid.y : lo.y, uz ? mid.z : lo.z),
             OdGePoint3d(ux ? hi.x : mid.x, uy ? hi.y : mid.y, uz ? hi.z : mid.z));
    auto* child = new OdRcsNodeOfIntraNodeTree;
    parent->setChild(octant, child);
    child->setBox(cube);
    child->setParent(parent);
    child->setDepth(parent->depth() + 1);
    child->setLeaf(leaf);
    return child;
  }
  static void setKeptCount(B& b, OdUInt32 count) { b.keptCount = count; }
  static void orderLoadedPoints(B& b) { b.orderedPoints = &b.points; }

  static void buildTree(B& b) { b.buildTree(); }
  static bool admits(const B& b, const OdRcsNodeOfIntraNodeTree* node, const OdRcsWorkPoint& p) {
    return b.admits(node, p);
  }
  static void refineTree(B& b) { b.refineTree(); }

  // The normal index of point p by the plain rule: the builder's search from the root with the
  // cube of half-side h x cell for h = 1, 2, 4, ... until it holds 9 points, then a plane fit.
  static OdUInt16 plainNormalIndex(B& b, const OdRcsWorkPointArray& loaded, const OdRcsWorkPoint& p, double cell) {
    OdArray<OdUInt32> found;
    for (float h = 1.0f; found.size() < 9; h = h + h) {
      found.clear();
      const double u = static_cast<double>(h) * cell;
      b.gatherNeighbours(found,
                         OdGeExtents3d(OdGePoint3d(p.x - u, p.y - u, p.z - u), OdGePoint3d(p.x + u, p.y + u, p.z + u)));
    }
    std::vector<OdGePoint3d> positions;
    for (const OdUInt32 j : found) positions.emplace_back(loaded[j].x, loaded[j].y, loaded[j].z);
    const OdGeVector3d n = fitPlane(positions.data(), static_cast<OdUInt32>(positions.size())).normal();
    return encodeNormal(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
  }
};
