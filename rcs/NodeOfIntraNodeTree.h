#pragma once
// Node of the octree built inside one voxel; its leaves hold indices into the voxel's points.

#include "OctreeNode.h"
#include "OdArray.h"
#include "OdTypes.h"

class OdRcsNodeOfIntraNodeTree : public OdRcsOctreeNode {
 public:
  OdRcsNodeOfIntraNodeTree() = default;
  ~OdRcsNodeOfIntraNodeTree() override;

  void addPointIndex(OdUInt32 index) { m_pointIndices.append(index); }
  // Forgets the indices and gives their memory back: an emptied leaf does not refill.
  void clearPointIndices() { OdArray<OdUInt32>().swap(m_pointIndices); }
  OdUInt32 pointIndexCount() const { return static_cast<OdUInt32>(m_pointIndices.size()); }
  // Checked: an index outside the list raises OdError_InvalidIndex.
  OdUInt32 pointIndex(OdUInt32 i) const { return m_pointIndices.at(i); }
  const OdArray<OdUInt32>& pointIndices() const { return m_pointIndices; }

  OdRcsNodeOfIntraNodeTree* childNode(OdUInt8 octant) const {
    return static_cast<OdRcsNodeOfIntraNodeTree*>(child(octant));
  }
  OdRcsNodeOfIntraNodeTree* parentNode() const { return static_cast<OdRcsNodeOfIntraNodeTree*>(parent()); }
  // Side of the node's cube along x.
  double side() const { return box().maxPoint().x - box().minPoint().x; }

 private:
  OdArray<OdUInt32> m_pointIndices;
};
