#include "NodeOfMainOctree.h"

#include <algorithm>

#include "RxKit.h"
#include "SystemServices.h"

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

void OdRcsNodeOfMainOctree::countPoint(const OdRcsWorkPoint& point) {
  ++m_numPoints;
  m_pointBox.addPoint(OdGePoint3d(point.x, point.y, point.z));
}

void OdRcsNodeOfMainOctree::bufferPoint(const OdRcsWorkPoint& point) { m_pointStore->append(point); }

void OdRcsNodeOfMainOctree::flushPoints() {
  const OdStreamBufPtr out =
      odrxSystemServices()->createFile(m_filePath, kFileWrite, kShareReadWrite, kOpenAlways);
  out->seek(0, kSeekFromEnd);
  for (auto* chunk = m_pointStore->firstChunk(); chunk != nullptr; chunk = chunk->next)
    odrcsWriteWorkPoints(chunk->records(), chunk->used, *out);
  out->flush();  // a failed final write shows here; the release that closes the file cannot report it
  // Emptied only once every record is written, so a failed flush keeps them.
  m_pointStore->clear();
}
