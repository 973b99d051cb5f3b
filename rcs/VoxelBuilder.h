#pragma once
// Builds one voxel: thins its points on an inner octree, estimates normals,
// orders the points and writes the voxel data file.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "FlatIntraNodeTree.h"
#include "GePlane.h"
#include "GePoint3d.h"
#include "NodeOfIntraNodeTree.h"
#include "NodeOfMainOctree.h"
#include "OdArray.h"
#include "OdCountedPtr.h"
#include "OdStreamBuf.h"
#include "PlaneFit.h"
#include "WorkPoint.h"


typedef OdArray<OdRcsWorkPoint> OdRcsWorkPointArray;
typedef OdArray<OdRcsNodeOfIntraNodeTree*> OdRcsIntraNodeArray;

// Calls part(k) for every k in [0, parts) exactly once, on the calling thread and on any other
// that would otherwise wait; returns once every part has ended, raising what a part raised.
typedef std::function<void(std::size_t parts, const std::function<void(std::size_t)>& part)> OdRcsPartRunner;

class OdRcsVoxelBuilder {
 public:
  static constexpr double kMinCell = 0.003;       // a cell this small is no longer split
  static constexpr OdInt32 kDepthLimit = 8;       // insertion creates leaves no deeper
  static constexpr OdUInt32 kMinNeighbours = 9;   // points a plane is fitted to, at least
  // Depth slots of the voxel table: the flat tree's walk counts the depths it stands in for.
  static constexpr OdUInt32 kMaxTreeDepth = OdRcsFlatIntraNodeTree::Walk::kDepths;
  // Kept points whose normals one part computes, when a voxel's normals are shared out.
  static constexpr OdUInt32 kNormalsPerPart = 4096;
  // Points under the leaves one part refines, when a voxel's refinement is shared out.
  static constexpr OdUInt32 kRefinePointsPerPart = 8192;
  static constexpr OdUInt32 kMostRefineParts = 64;

  explicit OdRcsVoxelBuilder(OdRcsNodeOfMainOctree* voxel);
  ~OdRcsVoxelBuilder();
  OdRcsVoxelBuilder(const OdRcsVoxelBuilder&) = delete;
  OdRcsVoxelBuilder& operator=(const OdRcsVoxelBuilder&) = delete;

  // Replaces the voxel's file by its data file; raises OdError on failure.
  void buildVoxel();
  // Lets the normals of a voxel of more than one part's points be computed in parts on
  // several threads: each normal depends on the finished tree alone, so they are the same.
  // The refinement of the inner tree is shared out the same way, leaves of about
  // refinePointsPerPart points to a part.
  void setPartRunner(const OdRcsPartRunner& runner, OdUInt32 pointsPerPart = kNormalsPerPart,
                     OdUInt32 refinePointsPerPart = kRefinePointsPerPart) {
    partRunner = runner;
    normalsPerPart = pointsPerPart > 0 ? pointsPerPart : 1;
    refinePerPart = refinePointsPerPart > 0 ? refinePointsPerPart : 1;
  }

  // The steps of buildVoxel, in the order it runs them.
  // Empties out, then appends every leaf passing the test, breadth-first; true when any did.
  bool collectLeaves(bool (*test)(const OdRcsNodeOfIntraNodeTree*), OdRcsIntraNodeArray& out);
  static bool hasSeveralPoints(const OdRcsNodeOfIntraNodeTree* node);
  static bool isCollapsible(const OdRcsNodeOfIntraNodeTree* node);
  void refineLeaf(OdRcsNodeOfIntraNodeTree* leaf);
  void collapseSingleChildren();
  void estimateNormals();
  void orderPoints();
  // Writes the kept points, in final order, as packed records at the stream's position.
  void writePackedPoints(OdStreamBuf& stream);

 private:
  friend struct OdRcsVoxelBuilderProbe;  // tests set up and read the build's state

  void loadPoints(OdUInt32 count);
  void buildTree();
  static bool isResumable(const OdGeExtents3d& cube);
  bool admits(const OdRcsNodeOfIntraNodeTree* node, const OdRcsWorkPoint& p) const;
  // Inserts the point from node, which its descent from the root passes; returns the leaf reached.
  OdRcsNodeOfIntraNodeTree* insertFrom(OdRcsNodeOfIntraNodeTree* node, OdUInt32 index);
  void refineTree();
  // Refines the leaves of selectedLeaves, in parts on several threads when there are many points.
  void refineSelectedLeaves();
  // Refines every leaf on the stack and every child that still holds several points, with
  // nodes from pool, counted in count.
  void refineFrom(OdRcsIntraNodeArray& stack, OdRcsIntraNodePool& pool, OdUInt32& count);
  void refineLeaf(OdRcsNodeOfIntraNodeTree* leaf, OdRcsIntraNodePool& pool, OdUInt32& count);
  OdRcsNodeOfIntraNodeTree* newChild(OdRcsNodeOfIntraNodeTree* parent, OdUInt8 octant,
                                     const OdGeExtents3d& cube);
  OdRcsNodeOfIntraNodeTree* newChild(OdRcsNodeOfIntraNodeTree* parent, OdUInt8 octant,
                                     const OdGeExtents3d& cube, OdRcsIntraNodePool& pool, OdUInt32& count);
  void keepPointNearestCentre(OdRcsNodeOfIntraNodeTree* leaf);
  void collapseInto(OdRcsNodeOfIntraNodeTree* leaf);
  // What one thread's neighbour searches reuse, so that the hot loops allocate nothing.
  struct NeighbourSearch {
    OdArray<OdUInt32> neighbours;
    OdArray<OdUInt32> queue;
    OdArray<OdGePoint3d> fitPositions[kMostPlanesAtOnce];  // of the points whose planes are fitted together
    float growth = 1.0f;  // the cube's h the point before needed
  };
  void estimateNormalsWith(OdRcsFlatIntraNodeTree& tree);
  // The normals of the kept points in slots first to last (not included).
  void estimateNormalsOf(OdRcsFlatIntraNodeTree& tree, OdUInt32 first, OdUInt32 last, double cell,
                         NeighbourSearch& search);
  // Leaves the neighbours of the kept point in slot, in slot order, in search.neighbours.
  static void findNeighbours(OdRcsFlatIntraNodeTree& tree, OdUInt32 slot, double cell, NeighbourSearch& search);
  void setNormal(OdUInt32 index, const OdGePlane& plane);
  static void narrowNeighbours(const OdRcsFlatIntraNodeTree& tree, const OdGePoint3d& p, double cell, float& h,
                               OdArray<OdUInt32>& neighbours);
  // The breadth-first walk of orderPoints: depth structure and kept points in walk order.
  OdUInt32 walkTree(OdArray<OdUInt32>& kept, OdInt32* innerCounts, OdInt32* leafCounts);
  void writeDataFile(const OdString& path);
  // The same bytes as the data file, kept on the voxel.
  void holdData();
  // Hands each kept point, in final order, as a packed record to put.
  template <class Put>
  void putPackedPoints(Put&& put);

  OdRcsNodeOfMainOctree* voxel;
  OdRcsWorkPointArray points;
  // The points to write: points itself, or ownOrderedPoints when some were dropped.
  OdRcsWorkPointArray* orderedPoints = nullptr;
  OdCountedPtr<OdRcsWorkPointArray> ownOrderedPoints;
  double minCell = kMinCell;
  OdInt32 depthLimit = kDepthLimit;
  OdRcsIntraNodePool nodePool;  // the tree's nodes; declared first, so it goes after them
  std::vector<std::unique_ptr<OdRcsIntraNodePool>> partPools;  // the nodes a shared-out refinement made
  OdCountedPtr<OdRcsNodeOfIntraNodeTree> treeRoot;
  const OdRcsNodeOfIntraNodeTree* pooledRoot = nullptr;  // the root buildTree made
  OdUInt32 nodeCount = 0;                                 // nodes of the tree buildTree made, while it stands
  bool treeIsPooledAndRefined = false;                    // and no node holds a list of its own
  bool severalPointLeavesKnown = false;                   // selectedLeaves lists them, from buildTree
  // The walk of the tree under walkedRoot that estimateNormals made, with the kept points' indices.
  OdRcsFlatIntraNodeTree::Walk treeWalk;
  OdArray<OdUInt32> treeWalkKept;
  const OdRcsNodeOfIntraNodeTree* walkedRoot = nullptr;
  OdUInt32 innerNodeCount = 0;
  OdUInt32 keptCount = 0;
  OdUInt32 deepestLevel = 0;

  // Working arrays reused across the steps, so the hot loops allocate nothing.
  OdRcsIntraNodeArray nodeQueue;
  OdRcsIntraNodeArray selectedLeaves;
  NeighbourSearch search;  // of this thread, when the normals are not shared out
  OdRcsPartRunner partRunner;
  OdUInt32 normalsPerPart = kNormalsPerPart;
  OdUInt32 refinePerPart = kRefinePointsPerPart;
};

// The voxel's table takes the depth counts the builder and the flat tree's walk make.
static_assert(OdRcsVoxelBuilder::kMaxTreeDepth == static_cast<OdUInt32>(OdRcsNodeOfMainOctree::kDepthSlots),
              "one number of depth slots");
