#pragma once
// A read-only copy of a finished intra-node tree, laid out breadth-first in one array,
// with the positions of its kept points in the same order: the neighbour searches of the
// normal estimation look the points up in columns of them, or walk the copy, instead of the
// scattered nodes, and the point ordering takes the depth structure and the kept points from it.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

#include "GeExtents3d.h"
#include "GePoint3d.h"
#include "NodeOfIntraNodeTree.h"
#include "OdArray.h"
#include "WorkPoint.h"

class OdRcsFlatIntraNodeTree {
 public:
  // What the copy's breadth-first walk met, by depth: the depth structure of the tree.
  struct Walk {
    static constexpr OdUInt32 kDepths = 32;
    // The first node in walk order that a stored tree cannot have.
    enum class Fault : OdUInt8 { kNone, kTooDeep, kEmptyLeaf, kSeveralPoints };
    OdInt32 innerCounts[kDepths] = {};
    OdInt32 leafCounts[kDepths] = {};
    OdUInt32 innerNodes = 0;
    OdUInt32 deepest = 0;  // of any node
    Fault fault = Fault::kNone;
    OdUInt32 faultDepth = 0;  // of the faulty node
  };

  // Copies the tree under root; points are the records its indices refer to. nodeCount, when
  // known, is the tree's number of nodes: the copy then takes no more memory than it needs.
  // The tree must stand unchanged while the copy is searched: a search that walks the tree
  // copies its nodes the first time.
  void build(const OdRcsNodeOfIntraNodeTree* root, const OdArray<OdRcsWorkPoint>& points, OdUInt32 nodeCount = 0);

  // Kept points in breadth-first order of their leaves (slots), and the largest leaf depth.
  OdUInt32 pointCount() const { return static_cast<OdUInt32>(m_pointIndices.size()); }
  OdUInt32 pointIndex(OdUInt32 slot) const { return m_pointIndices[slot]; }
  const OdGePoint3d& position(OdUInt32 slot) const { return m_positions[slot]; }
  OdUInt32 deepestLevel() const { return m_deepestLevel; }
  // The side of the tree's root cube.
  double rootSide() const { return m_root->side(); }
  const Walk& walk() const { return m_walk; }
  // Hands over the kept points' indices in slot order, leaving the copy without them.
  OdArray<OdUInt32> takePointIndices() { return std::move(m_pointIndices); }

  // A kept point as the searches hand it out: its position with its slot, so that the caller
  // reads no scattered position again.
  struct KeptPoint {
    OdGePoint3d position;
    OdUInt32 slot;
  };

  // Appends every kept point inside the cube (minimum q, maximum Q, with the search tolerance),
  // in no particular order: the caller puts the ones it keeps into slot order itself
  // (positionsInSlotOrder). A walk descends only into cells that meet the cube, from the
  // smallest cell around the leaf of slot from that holds the cube with room to spare (no cell
  // outside it can meet it), and lists them in slot order.
  // queue is the walk's, the caller's own: several threads may search at once, each with its
  // own queue, once the copy is built and indexed.
  void gatherAnyOrder(OdArray<KeptPoint>& found, OdUInt32 from, const OdGePoint3d& q, const OdGePoint3d& Q,
                      OdArray<OdUInt32>& queue);
  // Leaves the positions of the points found, of distinct slots, in increasing order of slot in
  // positions.
  static void positionsInSlotOrder(const OdArray<KeptPoint>& found, OdArray<OdGePoint3d>& positions);

  // Lets the search look the points up in columns over x and y, each listing its points by
  // height, wherever that finds what the walk down the tree finds; unit is the narrowest
  // column wanted (the cubes searched are at least twice as wide). Without it, for a cube
  // over many columns, or when rounding at the cube's faces could tell the two apart, the search
  // walks the tree.
  void indexColumns(double unit);
  // Columns along x and along y of the index; 0 without one.
  OdUInt32 columnsPerAxis() const { return m_columns; }

  // The search's test of a point against the cube, with the tolerance of the cell test. All six
  // compares are made, without a branch: a scan of many points would mispredict most of them.
  static bool isInside(const OdGePoint3d& r, const OdGePoint3d& q, const OdGePoint3d& Q) {
    return (r.x + kTolerance >= q.x) & (r.y + kTolerance >= q.y) & (r.z + kTolerance >= q.z) &
           (Q.x >= r.x - kTolerance) & (Q.y >= r.y - kTolerance) & (Q.z >= r.z - kTolerance);
  }

  static constexpr double kTolerance = 1e-10;

  // The least r for which r + kTolerance >= q holds: a sum rounds monotonically, so the test
  // holds exactly for r from there on. NaN for a NaN q, which no r passes.
  static double firstPassing(double q);

  // isInside's six tests as plain compares against bounds worked out once per cube: a point
  // passes the one exactly when it passes the other. Q >= r - kTolerance is, negated,
  // -r + kTolerance >= -Q, and negation is exact.
  struct CubeBounds {
    CubeBounds(const OdGePoint3d& q, const OdGePoint3d& Q)
        : from(firstPassing(q.x), firstPassing(q.y), firstPassing(q.z)),
          to(-firstPassing(-Q.x), -firstPassing(-Q.y), -firstPassing(-Q.z)) {}
    bool holds(const OdGePoint3d& r) const {
      return (r.x >= from.x) & (r.y >= from.y) & (r.z >= from.z) & (r.x <= to.x) & (r.y <= to.y) & (r.z <= to.z);
    }
    OdGePoint3d from, to;
  };

 private:
  struct Node {
    OdUInt32 parent;      // the root is its own parent
    OdUInt32 firstChild;  // children are consecutive, in octant order
    OdUInt32 first;       // a leaf's first slot; an inner node's cube in m_cubes
    OdUInt32 count;       // a leaf's number of slots
    OdUInt8 childMask;    // bit o set when octant o has a child
    bool leaf;
  };

  void countInWalk(const OdRcsNodeOfIntraNodeTree* node);
  OdUInt32 startNode(OdUInt32 from, const OdGePoint3d& q, const OdGePoint3d& Q) const;
  // Copies the nodes the first time a search walks, once whichever thread comes first.
  void copyNodesOnce();
  void copyNodes();
  void descend(OdArray<KeptPoint>& found, OdUInt32 from, const OdGePoint3d& q, const OdGePoint3d& Q,
               OdArray<OdUInt32>& queue);
  OdUInt32 column(double v, double origin) const;
  // False, with found as it was, when the walk must decide.
  bool gatherFromColumns(OdArray<KeptPoint>& found, const OdGePoint3d& q, const OdGePoint3d& Q);

  const OdRcsNodeOfIntraNodeTree* m_root = nullptr;
  OdUInt32 m_nodeCount = 0;
  OdArray<Node> m_nodes;  // copied for the first search that walks
  std::atomic<bool> m_nodesCopied{false};
  std::mutex m_copying;
  OdArray<OdGeExtents3d> m_cubes;  // of inner nodes only: leaves are never searched below
  OdArray<OdUInt32> m_pointIndices;
  OdArray<OdGePoint3d> m_positions;
  OdArray<OdUInt32> m_slotLeaves;  // the node of each slot
  OdUInt32 m_deepestLevel = 0;
  Walk m_walk;

  bool m_pointsInLeafCells = true;  // every kept point lies in its leaf's cube, faces included
  OdUInt32 m_columns = 0;           // per axis; none without the index
  double m_columnScale = 0.0;       // columns per metre
  OdGePoint3d m_columnOrigin;       // the lowest coordinates of the kept points
  OdArray<OdUInt32> m_columnStarts;   // column c holds entries m_columnStarts[c] to [c + 1]
  // The entries by column (y-major), then height: every x, then every y, then every z, so that
  // the scan tests two entries at once, and each entry's slot.
  std::unique_ptr<double[]> m_columnCoordinates;
  std::unique_ptr<OdUInt32[]> m_columnSlots;
  // Columns the searches of cubes over many columns may still read before the nodes are copied.
  std::atomic<std::ptrdiff_t> m_wideColumnsLeft{0};
};
