#include "NodeOfMainOctree.h"

#include <algorithm>

OdRcsNodeOfMainOctree::OdRcsNodeOfMainOctree()
    : m_pointStore(new OdRcsWorkPointChunkList(kChunkCapacity)) {}

OdRcsNodeOfMainOctree::~OdRcsNodeOfMainOctree() = default;

void OdRcsNodeOfMainOctree::setInnerNodeCounts(const OdInt32* counts) {
  if (counts == nullptr) return;
  m_innerNodeCounts.assign(counts, counts + kDepthSlots);
}

void OdRcsNodeOfMainOctree::setLeafCounts(const OdInt32* counts) {
  if (counts == nullptr) return;
  m_leafCounts.assign(counts, counts + kDepthSlots);
}
