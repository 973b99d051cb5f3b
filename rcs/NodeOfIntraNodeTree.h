#pragma once
// Node of the octree built inside one voxel; its leaves hold indices into the voxel's points.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "OctreeNode.h"
#include "OdTypes.h"

// The indices a node holds, read-only, in the order they were added.
class OdRcsPointIndexRange {
 public:
  OdRcsPointIndexRange(const OdUInt32* first, const OdUInt32* last) : m_first(first), m_last(last) {}
  const OdUInt32* begin() const { return m_first; }
  const OdUInt32* end() const { return m_last; }
  bool contains(OdUInt32 index) const { return std::find(m_first, m_last, index) != m_last; }

 private:
  const OdUInt32* m_first;
  const OdUInt32* m_last;
};

// Memory for the nodes of one inner tree, handed out in order and given back all at once when
// the pool goes: a voxel's tree has up to about twice as many nodes as points, and one heap
// block per node costs more than building the node. The pool must outlive its nodes.
class OdRcsIntraNodePool {
 public:
  OdRcsIntraNodePool() = default;
  ~OdRcsIntraNodePool();
  OdRcsIntraNodePool(const OdRcsIntraNodePool&) = delete;
  OdRcsIntraNodePool& operator=(const OdRcsIntraNodePool&) = delete;

  // size bytes aligned for any node; raises OdError(eOutOfMemory) when no memory is left.
  void* allocate(std::size_t size);
  // Gives every chunk back; no node handed out may be used after.
  void clear();

 private:
  std::vector<void*> m_chunks;
  char* m_next = nullptr;
  char* m_end = nullptr;
  std::size_t m_chunkSize = 4096;
};

class OdRcsNodeOfIntraNodeTree : public OdRcsOctreeNode {
 public:
  OdRcsNodeOfIntraNodeTree() = default;
  ~OdRcsNodeOfIntraNodeTree() override;

  // A node made with plain new has a heap block of its own; one made with new (pool) lives
  // in the pool. Deleting either runs its destructor; only the heap block is freed at once.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, OdRcsIntraNodePool& pool);
  static void operator delete(void* node);
  static void operator delete(void* node, OdRcsIntraNodePool& pool);

  // Raises OdError(eOutOfMemory) when the list cannot grow.
  void addPointIndex(OdUInt32 index);
  // Puts the indices into increasing order.
  void sortPointIndices() { std::sort(m_capacity == 1 ? &m_single : m_many, (m_capacity == 1 ? &m_single : m_many) + m_count); }
  // Forgets the indices and gives their memory back.
  void clearPointIndices();
  OdUInt32 pointIndexCount() const { return m_count; }
  // Checked: an index outside the list raises OdError_InvalidIndex.
  OdUInt32 pointIndex(OdUInt32 i) const;
  OdRcsPointIndexRange pointIndices() const { return OdRcsPointIndexRange(data(), data() + m_count); }

  OdRcsNodeOfIntraNodeTree* childNode(OdUInt8 octant) const {
    return static_cast<OdRcsNodeOfIntraNodeTree*>(child(octant));
  }
  OdRcsNodeOfIntraNodeTree* parentNode() const { return static_cast<OdRcsNodeOfIntraNodeTree*>(parent()); }
  // Side of the node's cube along x.
  double side() const { return box().maxPoint().x - box().minPoint().x; }

 private:
  const OdUInt32* data() const { return m_capacity == 1 ? &m_single : m_many; }

  // Most leaves hold a single index: it is kept in the node, and only longer lists
  // take memory of their own.
  OdUInt32 m_count = 0;
  OdUInt32 m_capacity = 1;
  union {
    OdUInt32 m_single;
    OdUInt32* m_many;
  };
};

// The one breadth-first walk of an inner tree, children in octant order, below inner nodes
// only: visit(node, at) sees each node with its place in the walk, and queue, the caller's,
// holds the walk so far (its size is where the node's first child will go).
template <class Node, class Queue, class Visit>
void odrcsWalkBreadthFirst(Node* root, Queue& queue, Visit&& visit) {
  queue.clear();
  queue.push_back(root);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    Node* const node = queue[head];
    visit(node, head);
    if (node->isLeaf()) continue;
    for (OdUInt8 octant = 0; octant < 8; ++octant)
      if (Node* const child = node->childNode(octant)) queue.push_back(child);
  }
}
