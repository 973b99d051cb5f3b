#include "FlatIntraNodeTree.h"

namespace {

constexpr double kTolerance = OdRcsFlatIntraNodeTree::kTolerance;

// No cell outside this one can meet the query cube, since the cells tile the voxel.
bool holdsWithRoom(const OdGeExtents3d& cell, const OdGePoint3d& q, const OdGePoint3d& Q) {
  const OdGePoint3d& m = cell.minPoint();
  const OdGePoint3d& M = cell.maxPoint();
  return m.x < q.x - kTolerance && m.y < q.y - kTolerance && m.z < q.z - kTolerance &&
         M.x > Q.x + kTolerance && M.y > Q.y + kTolerance && M.z > Q.z + kTolerance;
}

// Octants whose half of one axis meets [low, high]: lowerBits for the lower half, the rest upper.
unsigned meetingHalves(double lo, double mid, double hi, double low, double high, unsigned lowerBits) {
  const bool lower = !(mid < low) && !(lo > high);
  const bool upper = !(hi < low) && !(mid > high);
  return (lower ? lowerBits : 0u) | (upper ? (~lowerBits & 0xFFu) : 0u);
}

}  // namespace

void OdRcsFlatIntraNodeTree::build(const OdRcsNodeOfIntraNodeTree* root, const OdArray<OdRcsWorkPoint>& points,
                                   OdUInt32 nodeCount) {
  m_nodes.clear();
  m_cubes.clear();
  m_pointIndices.clear();
  m_positions.clear();
  m_slotLeaves.clear();
  m_deepestLevel = 0;
  m_walk = Walk();
  // A leaf holds one point at most once refined: the loaded points bound the kept ones.
  m_pointIndices.reserve(points.size());
  m_positions.reserve(points.size());
  m_slotLeaves.reserve(points.size());
  OdArray<const OdRcsNodeOfIntraNodeTree*> order;
  OdArray<OdUInt32> parents;
  if (nodeCount > 0) {
    m_nodes.reserve(nodeCount);
    order.reserve(nodeCount);
    parents.reserve(nodeCount);
  }
  order.push_back(root);
  parents.push_back(0);
  // Breadth-first numbering puts the children of every node next to one another.
  for (std::size_t head = 0; head < order.size(); ++head) {
    const OdRcsNodeOfIntraNodeTree* const node = order[head];
    Node flat{parents[head], static_cast<OdUInt32>(order.size()), 0, 0, 0, node->isLeaf()};
    countInWalk(node);
    if (node->isLeaf()) {
      flat.first = static_cast<OdUInt32>(m_pointIndices.size());
      flat.count = node->pointIndexCount();
      if (flat.count > 0 && node->depth() > m_deepestLevel) m_deepestLevel = node->depth();
      for (const OdUInt32 index : node->pointIndices()) {
        const OdRcsWorkPoint& p = points.at(index);
        m_pointIndices.push_back(index);
        m_positions.push_back(OdGePoint3d(p.x, p.y, p.z));
        m_slotLeaves.push_back(static_cast<OdUInt32>(head));
      }
    } else {
      flat.first = static_cast<OdUInt32>(m_cubes.size());
      m_cubes.push_back(node->box());
      for (OdUInt8 octant = 0; octant < 8; ++octant) {
        if (const OdRcsNodeOfIntraNodeTree* const child = node->childNode(octant)) {
          flat.childMask = static_cast<OdUInt8>(flat.childMask | (1u << octant));
          order.push_back(child);
          parents.push_back(static_cast<OdUInt32>(head));
        }
      }
    }
    m_nodes.push_back(flat);
  }
}

void OdRcsFlatIntraNodeTree::countInWalk(const OdRcsNodeOfIntraNodeTree* node) {
  const OdUInt32 d = node->depth();
  if (d > m_walk.deepest) m_walk.deepest = d;
  if (d >= Walk::kDepths) {
    m_walk.regular = false;
    return;
  }
  if (node->isLeaf()) {
    ++m_walk.leafCounts[d];
    if (node->pointIndexCount() != 1) m_walk.regular = false;
  } else {
    ++m_walk.innerCounts[d];
    ++m_walk.innerNodes;
  }
}

OdUInt32 OdRcsFlatIntraNodeTree::startNode(OdUInt32 from, const OdGePoint3d& q, const OdGePoint3d& Q) const {
  OdUInt32 index = m_nodes[m_slotLeaves[from]].parent;
  if (m_nodes[index].leaf) return index;  // the root alone
  while (index != 0 && !holdsWithRoom(m_cubes[m_nodes[index].first], q, Q)) index = m_nodes[index].parent;
  return index;
}

void OdRcsFlatIntraNodeTree::gather(OdArray<OdUInt32>& slots, OdUInt32 from, const OdGePoint3d& q,
                                    const OdGePoint3d& Q) {
  const OdGePoint3d low(q.x - kTolerance, q.y - kTolerance, q.z - kTolerance);
  const OdGePoint3d high(Q.x + kTolerance, Q.y + kTolerance, Q.z + kTolerance);
  // The queue's length and end live in registers; its array only grows, once per voxel at most.
  if (m_queue.size() < 64) m_queue.resize(64);
  OdUInt32* queue = m_queue.data();
  std::size_t capacity = m_queue.size();
  std::size_t tail = 0;
  queue[tail++] = startNode(from, q, Q);
  for (std::size_t head = 0; head < tail; ++head) {
    const Node& node = m_nodes[queue[head]];
    if (node.leaf) {
      for (OdUInt32 slot = node.first; slot < node.first + node.count; ++slot)
        if (isInside(m_positions[slot], q, Q)) slots.push_back(slot);
      continue;
    }
    const OdGePoint3d& lo = m_cubes[node.first].minPoint();
    const OdGePoint3d& hi = m_cubes[node.first].maxPoint();
    // The children's cubes are the halves the tree made them from: the cell test axis by axis.
    const unsigned meeting =
        meetingHalves(lo.x, lo.x + (hi.x - lo.x) * 0.5, hi.x, low.x, high.x, 0x55u) &
        meetingHalves(lo.y, lo.y + (hi.y - lo.y) * 0.5, hi.y, low.y, high.y, 0x33u) &
        meetingHalves(lo.z, lo.z + (hi.z - lo.z) * 0.5, hi.z, low.z, high.z, 0x0Fu);
    if (tail + 8 > capacity) {
      m_queue.resize(capacity * 2);
      queue = m_queue.data();
      capacity = m_queue.size();
    }
    OdUInt32 child = node.firstChild;
    for (unsigned present = node.childMask; present != 0; present &= present - 1, ++child)
      if (meeting & present & (0u - present)) queue[tail++] = child;
  }
}
