#pragma once
// Node of an octree: parent, eight owned children by octant, cube, depth, leaf flag.

#include "GeExtents3d.h"
#include "OdTypes.h"
#include "SpatialRules.h"

class OdRcsOctreeNode {
 public:
  OdRcsOctreeNode() = default;
  // Deletes every child, and so the whole subtree.
  virtual ~OdRcsOctreeNode();
  OdRcsOctreeNode(const OdRcsOctreeNode&) = delete;
  OdRcsOctreeNode& operator=(const OdRcsOctreeNode&) = delete;

  // The octant of (x, y, z) in cube: bit 0 when x is not below the cube's middle x
  // (a NaN counts as not below), bit 1 for y, bit 2 for z; octantBox receives its cube.
  // Inline: the descents call it for every point at every level.
  static OdUInt8 childOctant(const OdGeExtents3d& cube, double x, double y, double z, OdGeExtents3d& octantBox) {
    const OdGePoint3d& lo = cube.minPoint();
    const OdGePoint3d& hi = cube.maxPoint();
    const OdGePoint3d mid(odrcsMidPlane(lo.x, hi.x), odrcsMidPlane(lo.y, hi.y), odrcsMidPlane(lo.z, hi.z));
    // A NaN coordinate is "not below" the middle and so goes to the upper half.
    const bool upperX = !(x < mid.x);
    const bool upperY = !(y < mid.y);
    const bool upperZ = !(z < mid.z);
    octantBox.set(OdGePoint3d(upperX ? mid.x : lo.x, upperY ? mid.y : lo.y, upperZ ? mid.z : lo.z),
                  OdGePoint3d(upperX ? hi.x : mid.x, upperY ? hi.y : mid.y, upperZ ? hi.z : mid.z));
    return static_cast<OdUInt8>((upperX ? 1 : 0) | (upperY ? 2 : 0) | (upperZ ? 4 : 0));
  }

  OdRcsOctreeNode* child(OdUInt8 octant) const { return m_children[octant]; }
  // Stores node as the child at octant; a previous child there is not deleted.
  void setChild(OdUInt8 octant, OdRcsOctreeNode* node) { m_children[octant] = node; }
  // Forgets all eight children without deleting them.
  void detachChildren();
  bool hasChildren() const;

  OdRcsOctreeNode* parent() const { return m_parent; }
  void setParent(OdRcsOctreeNode* node) { m_parent = node; }
  const OdGeExtents3d& box() const { return m_box; }
  void setBox(const OdGeExtents3d& box) { m_box = box; }
  OdUInt32 depth() const { return m_depth; }
  void setDepth(OdUInt32 depth) { m_depth = depth; }
  bool isLeaf() const { return m_leaf; }
  void setLeaf(bool leaf) { m_leaf = leaf; }

 private:
  OdRcsOctreeNode* m_parent = nullptr;
  OdRcsOctreeNode* m_children[8] = {nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr};
  OdGeExtents3d m_box;  // empty extents until set
  OdUInt32 m_depth = 0;
  bool m_leaf = false;
};
