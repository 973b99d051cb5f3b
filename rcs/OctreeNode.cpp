#include "OctreeNode.h"

#include "SpatialRules.h"

OdRcsOctreeNode::~OdRcsOctreeNode() {
  for (OdRcsOctreeNode* child : m_children) delete child;
}

OdUInt8 OdRcsOctreeNode::childOctant(const OdGeExtents3d& cube, double x, double y, double z,
                                     OdGeExtents3d& octantBox) {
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

void OdRcsOctreeNode::detachChildren() {
  for (OdRcsOctreeNode*& child : m_children) child = nullptr;
}

bool OdRcsOctreeNode::hasChildren() const {
  for (const OdRcsOctreeNode* child : m_children)
    if (child != nullptr) return true;
  return false;
}
