#pragma once
// Access to a voxel builder's state between its steps, for the tests and the benches: the
// builder names this struct its friend.

#include <utility>

#include "GeExtents3d.h"
#include "SpatialRules.h"
#include "VoxelBuilder.h"

struct OdRcsVoxelBuilderProbe {
  using B = OdRcsVoxelBuilder;
  static OdRcsWorkPointArray& points(B& b) { return b.points; }
  static const OdRcsWorkPointArray* orderedPoints(const B& b) { return b.orderedPoints; }
  static bool ordersLoadedPoints(const B& b) { return b.orderedPoints == &b.points; }
  static OdRcsNodeOfIntraNodeTree* root(const B& b) { return b.treeRoot.get(); }
  static OdUInt32 innerNodeCount(const B& b) { return b.innerNodeCount; }
  static OdUInt32 keptCount(const B& b) { return b.keptCount; }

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
    const OdGePoint3d mid(odrcsMidPlane(lo.x, hi.x), odrcsMidPlane(lo.y, hi.y), odrcsMidPlane(lo.z, hi.z));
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

  // One point down the tree from the root, as buildTree inserts it.
  static void insertPoint(B& b, OdUInt32 index) { b.insertFrom(b.treeRoot.get(), index, b.nodePool); }
  // The leaf's points into its octants, one level, as the refinement splits a leaf.
  static void refineLeaf(B& b, OdRcsNodeOfIntraNodeTree* leaf) { b.refineLeaf(leaf, b.nodePool); }
  // Empties out, then appends every leaf of the tree passing the test, breadth-first; true when any did.
  template <class Test>
  static bool collectLeaves(const B& b, Test&& test, OdRcsIntraNodeArray& out) {
    out.clear();
    OdRcsIntraNodeArray queue;
    odrcsWalkBreadthFirst(b.treeRoot.get(), queue, [&](OdRcsNodeOfIntraNodeTree* node, std::size_t) {
      if (node->isLeaf() && test(node)) out.push_back(node);
    });
    return !out.empty();
  }
  // The leaves the insertion left with several points.
  static OdRcsIntraNodeArray buildTree(B& b) { return b.buildTree(); }
  static bool admits(const B& b, const OdRcsNodeOfIntraNodeTree* node, const OdRcsWorkPoint& p) {
    return b.admits(node, p);
  }
  // Refines the leaves with several points, however the tree was made.
  static void refineTree(B& b) {
    OdRcsIntraNodeArray leaves;
    collectLeaves(b, &B::hasSeveralPoints, leaves);
    b.refineTree(std::move(leaves));
  }
  // Insertion, refinement from the insertion's list and the collapse, as buildVoxel runs them;
  // returns the number of nodes left.
  static OdUInt32 buildFinishedTree(B& b) {
    b.refineTree(b.buildTree());
    return b.collapseSingleChildren();
  }
  static void thinAndOrder(B& b) { b.thinAndOrder(); }
  // Lets the pool take a tree of buildFinishedTree back whole, as the build does once done.
  static void dropRefinedTree(B& b) { b.dropRefinedTree(); }
  // The normals and the ordering over a flat copy of the standing tree, which stays.
  static OdUInt32 estimateNormals(B& b) {
    OdRcsFlatIntraNodeTree tree;
    tree.build(b.treeRoot.get(), b.points);
    b.estimateNormals(tree);
    return tree.deepestLevel();
  }
  static void orderPoints(B& b) {
    OdRcsFlatIntraNodeTree tree;
    tree.build(b.treeRoot.get(), b.points);
    b.orderPoints(tree.walk(), tree.takePointIndices());
  }
};
