/*
 * Manages memory for inner-tree nodes and their point index lists. A pool hands out aligned blocks
 * from malloc'd chunks that grow as it fills. The class's operator new and delete put a one-byte
 * origin tag in a header before each node, so delete frees only the nodes made on the heap; pool
 * nodes go when the pool is cleared or destroyed. Each node keeps one index inline, and when a
 * second arrives it moves the list to an odrxAlloc'd array that doubles as it fills.
 */
#include "NodeOfIntraNodeTree.h"

#include <cstdlib>
#include <new>

#include "OdAlloc.h"
#include "OdError.h"
#include "OdErrorTypes.h"

namespace {

// Every node block starts with a header saying where it came from; it keeps the node aligned.
constexpr std::size_t kHeaderSize = alignof(OdRcsNodeOfIntraNodeTree) > sizeof(unsigned char)
                                        ? alignof(OdRcsNodeOfIntraNodeTree)
                                        : sizeof(unsigned char);
constexpr unsigned char kFromHeap = 0;
constexpr unsigned char kFromPool = 1;
constexpr std::size_t kLargestChunk = std::size_t(1) << 16;

// Because kHeaderSize equals the node's alignment (at least 1), the node placed after the tag
// keeps the alignment of the block.
void* afterHeader(void* block, unsigned char origin) {
  *static_cast<unsigned char*>(block) = origin;
  return static_cast<char*>(block) + kHeaderSize;
}

}  // namespace

OdRcsIntraNodePool::~OdRcsIntraNodePool() { clear(); }

void OdRcsIntraNodePool::clear() {
  for (void* chunk : m_chunks) std::free(chunk);
  m_chunks.clear();
  m_next = nullptr;
  m_end = nullptr;
}

void* OdRcsIntraNodePool::allocate(std::size_t size) {
  // Rounding up to a multiple of kHeaderSize keeps the next block aligned: if kHeaderSize were 8,
  // a request of 41 bytes would take 48.
  size = (size + kHeaderSize - 1) / kHeaderSize * kHeaderSize;
  // The unused tail of the current chunk is abandoned, and a new chunk is started.
  if (static_cast<std::size_t>(m_end - m_next) < size) {
    // Chunks grow with the tree, so a small voxel takes little and a large one few chunks.
    while (m_chunkSize < size) m_chunkSize *= 2;
    // Reserving first means push_back cannot throw after malloc has succeeded, so the new chunk
    // cannot be lost.
    m_chunks.reserve(m_chunks.size() + 1);
    void* const chunk = std::malloc(m_chunkSize);
    if (chunk == nullptr) throw OdError(eOutOfMemory);
    m_chunks.push_back(chunk);
    m_next = static_cast<char*>(chunk);
    m_end = m_next + m_chunkSize;
    // Chunk sizes double up to 65536 bytes: 4096, 8192, and so on. Only a larger request, through
    // the loop above, makes a chunk bigger than that.
    if (m_chunkSize < kLargestChunk) m_chunkSize *= 2;
  }
  void* const block = m_next;
  m_next += size;
  return block;
}

void* OdRcsNodeOfIntraNodeTree::operator new(std::size_t size) {
  void* const block = std::malloc(kHeaderSize + size);
  if (block == nullptr) throw std::bad_alloc();
  return afterHeader(block, kFromHeap);
}

void* OdRcsNodeOfIntraNodeTree::operator new(std::size_t size, OdRcsIntraNodePool& pool) {
  return afterHeader(pool.allocate(kHeaderSize + size), kFromPool);
}

void OdRcsNodeOfIntraNodeTree::operator delete(void* node) {
  if (node == nullptr) return;
  unsigned char* const block = static_cast<unsigned char*>(node) - kHeaderSize;
  // A pool node only has its destructor run here; its bytes return when the pool is cleared.
  if (*block == kFromHeap) std::free(block);
}

// Called only when a constructor throws inside new (pool); the pool still owns the bytes, so there
// is nothing to free.
void OdRcsNodeOfIntraNodeTree::operator delete(void*, OdRcsIntraNodePool&) {}

// The base destructor deletes the children, and so the whole subtree.
OdRcsNodeOfIntraNodeTree::~OdRcsNodeOfIntraNodeTree() { clearPointIndices(); }

void OdRcsNodeOfIntraNodeTree::addPointIndex(OdUInt32 index) {
  if (m_count < m_capacity) {
    (m_capacity == 1 ? &m_single : m_many)[m_count++] = index;
    return;
  }
  // Capacities go 1, 2, 4, 8. On the first growth, data() still points at m_single, so the copy
  // reads it before m_many overwrites the union.
  const OdUInt32 capacity = m_capacity * 2;
  auto* const grown = static_cast<OdUInt32*>(odrxAlloc(sizeof(OdUInt32) * capacity));
  if (grown == nullptr) throw OdError(eOutOfMemory);
  std::copy(data(), data() + m_count, grown);
  if (m_capacity > 1) odrxFree(m_many);
  m_many = grown;
  m_capacity = capacity;
  m_many[m_count++] = index;
}

void OdRcsNodeOfIntraNodeTree::clearPointIndices() {
  if (m_capacity > 1) odrxFree(m_many);
  // With capacity back at 1, data() points at the inline slot again.
  m_capacity = 1;
  m_count = 0;
}

OdUInt32 OdRcsNodeOfIntraNodeTree::pointIndex(OdUInt32 i) const {
  // Checked against m_count, not against capacity, so spare slots are never read.
  if (i >= m_count) throw OdError_InvalidIndex();
  return data()[i];
}
