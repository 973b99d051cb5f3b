#include "NodeOfIntraNodeTree.h"

#include "OdAlloc.h"
#include "OdError.h"
#include "OdErrorTypes.h"

// The base destructor deletes the children, and so the whole subtree.
OdRcsNodeOfIntraNodeTree::~OdRcsNodeOfIntraNodeTree() { clearPointIndices(); }

void OdRcsNodeOfIntraNodeTree::addPointIndex(OdUInt32 index) {
  if (m_count < m_capacity) {
    (m_capacity == 1 ? &m_single : m_many)[m_count++] = index;
    return;
  }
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
  m_capacity = 1;
  m_count = 0;
}

OdUInt32 OdRcsNodeOfIntraNodeTree::pointIndex(OdUInt32 i) const {
  if (i >= m_count) throw OdError_InvalidIndex();
  return data()[i];
}
