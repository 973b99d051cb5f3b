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
  // Points one part inserts, or refines under its leaves, when a voxel's tree is shared out.
  static constexpr OdUInt32 kTreePointsPerPart = 8192;
  static constexpr OdUInt32 kMostRefineParts = 64;
  // Levels of the inner tree made before its insertion is shared out (8 * 8 cells below them).
  static constexpr OdUInt32 kSharedTreeDepth = 2;

  explicit OdRcsVoxelBuilder(OdRcsNodeOfMainOctree* voxel);
  ~OdRcsVoxelBuilder();
  OdRcsVoxelBuilder(const OdRcsVoxelBuilder&) = delete;
  OdRcsVoxelBuilder& operator=(const OdRcsVoxelBuilder&) = delete;

  // Replaces the voxel's file by its data file; raises OdError on failure.
  void buildVoxel();
  // Lets the normals of a voxel of more than one part's points be computed in parts on
  // several threads: each normal depends on the finished tree alone, so they are the same.
  // The insertion and refinement of the inner tree are shared out the same way, about
  // pointsPerTreePart points to a part.
  void setPartRunner(const OdRcsPartRunner& runner, OdUInt32 pointsPerPart = kNormalsPerPart,
                     OdUInt32 pointsPerTreePart = kTreePointsPerPart) {
    partRunner = runner;
    normalsPerPart = pointsPerPart > 0 ? pointsPerPart : 1;
    treePointsPerPart = pointsPerTreePart > 0 ? pointsPerTreePart : 1;
  }

  // The steps of buildVoxel, in the order it runs them; each hands the next what it needs.
  static bool hasSeveralPoints(const OdRcsNodeOfIntraNodeTree* node);
  static bool isCollapsible(const OdRcsNodeOfIntraNodeTree* node);
  // Returns the number of nodes the tree is left with.
  OdUInt32 collapseSingleChildren();
  // The normals of the kept points of tree, the flat copy of the finished inner tree.
  void estimateNormals(OdRcsFlatIntraNodeTree& tree);
  // The depth structure and the final order from the flat copy's walk of the tree and its kept
  // points' indices, in walk order.
  void orderPoints(const OdRcsFlatIntraNodeTree::Walk& walk, OdArray<OdUInt32> kept);
  // Writes the kept points, in final order, as packed records at the stream's position.
  void writePackedPoints(OdStreamBuf& stream);

 private:
  friend struct OdRcsVoxelBuilderProbe;  // tests set up and read the build's state

  void loadPoints(OdUInt32 count);
  // Folds every collapsible leaf below top, and each parent a fold makes collapsible, up to top
  // itself (and above it when whole); returns the nodes left from top down.
  OdUInt32 collapseBelow(OdRcsNodeOfIntraNodeTree* top, bool whole);
  // Folds the leaves listed and the parents their folds make collapsible, stopping at stop;
  // returns the number of folds.
  OdUInt32 foldUp(OdRcsIntraNodeArray& leaves, const OdRcsNodeOfIntraNodeTree* stop);
  // The loaded points thinned on the inner tree, with normals, in final order: every step
  // of buildVoxel but the files'.
  void thinAndOrder();
  // Inserts every point; returns the leaves left with several points, each list in increasing order.
  OdRcsIntraNodeArray buildTree();
  static bool isResumable(const OdGeExtents3d& cube);
  bool admits(const OdRcsNodeOfIntraNodeTree* node, const OdRcsWorkPoint& p) const;
  // Inserts the points in order below top, which their descent from the root passes, with
  // nodes from pool; lists in several the leaves that come to hold two points.
  void insertInOrder(OdRcsNodeOfIntraNodeTree* top, const OdArray<OdUInt32>& order, bool resumable,
                     OdRcsIntraNodePool& pool, OdRcsIntraNodeArray& several);
  // The same for every point, on several threads below the first kSharedTreeDepth levels.
  void insertInParts(OdRcsIntraNodeArray& several);
  // Inserts the point from node, which its descent from the root passes; returns the leaf reached.
  OdRcsNodeOfIntraNodeTree* insertFrom(OdRcsNodeOfIntraNodeTree* node, OdUInt32 index, OdRcsIntraNodePool& pool);
  // Refines the leaves listed, and the leaves their refinement makes, down to one point each.
  void refineTree(OdRcsIntraNodeArray leaves);
  // Refines the leaves on the stack and every child that still holds several points, with nodes from pool.
  void refineFrom(OdRcsIntraNodeArray& stack, OdRcsIntraNodePool& pool);
  void refineLeaf(OdRcsNodeOfIntraNodeTree* leaf, OdRcsIntraNodePool& pool);
  // Calls part(k, pool) for every k in [0, parts) on the part runner, each part with a node
  // pool of its own that lasts as long as the tree.
  void runTreeParts(std::size_t parts, const std::function<void(std::size_t, OdRcsIntraNodePool&)>& part);
  // Gives a tree of buildTree and refineTree back to the pool whole: none of its nodes holds
  // memory of its own, so none need be walked.
  void dropRefinedTree();
  OdRcsNodeOfIntraNodeTree* newChild(OdRcsNodeOfIntraNodeTree* parent, OdUInt8 octant,
                                     const OdGeExtents3d& cube, OdRcsIntraNodePool& pool);
  void keepPointNearestCentre(OdRcsNodeOfIntraNodeTree* leaf);
  void collapseInto(OdRcsNodeOfIntraNodeTree* leaf);
  // What one thread's neighbour searches reuse, so that the hot loops allocate nothing.
  struct NeighbourSearch {
    OdArray<OdRcsFlatIntraNodeTree::KeptPoint> neighbours;
    OdArray<OdUInt32> queue;
    OdArray<OdGePoint3d> fitPositions[kMostPlanesAtOnce];  // of the points whose planes are fitted together
    float growth = 1.0f;  // the cube's h the point before needed
  };
  // The normals of the kept points in slots first to last (not included).
  void estimateNormalsOf(OdRcsFlatIntraNodeTree& tree, OdUInt32 first, OdUInt32 last, double cell,
                         NeighbourSearch& search);
  // Leaves the neighbours of the kept point in slot, in no particular order, in search.neighbours.
  static void findNeighbours(OdRcsFlatIntraNodeTree& tree, OdUInt32 slot, double cell, NeighbourSearch& search);
  void setNormal(OdUInt32 index, const OdGePlane& plane);
  static void narrowNeighbours(const OdGePoint3d& p, double cell, float& h,
                               OdArray<OdRcsFlatIntraNodeTree::KeptPoint>& neighbours);
  // Raises what the walk met that a stored tree cannot have, after the levels of the nodes before it.
  void refuseFault(const OdRcsFlatIntraNodeTree::Walk& walk);
  void writeDataFile(const OdString& path);
  // The same bytes as the data file, kept on the voxel.
  void holdData();
  // The same bytes, in the shared files.
  void shareData(OdRcsSharedVoxelFiles& files);
  // The bytes a data file would hold, in data.
  void dataBytes(std::vector<OdUInt8>& data);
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
  std::vector<std::unique_ptr<OdRcsIntraNodePool>> partPools;  // the nodes made in parts on other threads
  OdCountedPtr<OdRcsNodeOfIntraNodeTree> treeRoot;
  OdUInt32 innerNodeCount = 0;
  OdUInt32 keptCount = 0;

  NeighbourSearch search;  // of this thread, when the normals are not shared out
  OdRcsPartRunner partRunner;
  OdUInt32 normalsPerPart = kNormalsPerPart;
  OdUInt32 treePointsPerPart = kTreePointsPerPart;
};

// The voxel's table takes the depth counts the builder and the flat tree's walk make.
static_assert(OdRcsVoxelBuilder::kMaxTreeDepth == static_cast<OdUInt32>(OdRcsNodeOfMainOctree::kDepthSlots),
              "one number of depth slots");
