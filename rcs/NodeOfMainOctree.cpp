#include "NodeOfMainOctree.h"

#include <algorithm>

#include "RxKit.h"
#include "SystemServices.h"

namespace {

constexpr std::size_t kGatherBlock = 256;  // records gathered per write

}  // namespace

OdRcsNodeOfMainOctree::OdRcsNodeOfMainOctree()
    : m_pointStore(new OdRcsWorkPointChunkList(kChunkCapacity, kFirstChunkCapacity)) {}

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

void OdRcsNodeOfMainOctree::countPoints(OdUInt64 count, const OdGeExtents3d& box) {
  m_numPoints += count;
  m_pointBox.addExt(box);
}

void OdRcsNodeOfMainOctree::bufferPoint(const OdRcsWorkPoint& point) { m_pointStore->append(point); }

void OdRcsNodeOfMainOctree::flushPoints() { flushPoints(nullptr, nullptr, 0); }

void OdRcsNodeOfMainOctree::flushPoints(const OdRcsWorkPoint* points, const OdUInt32* order, std::size_t count) {
  const OdStreamBufPtr out =
      odrxSystemServices()->createFile(m_filePath, kFileWrite, kShareReadWrite, kOpenAlways);
  out->seek(0, kSeekFromEnd);
  for (auto* chunk = m_pointStore->firstChunk(); chunk != nullptr; chunk = chunk->next)
    odrcsWriteWorkPoints(chunk->records(), chunk->used, *out);
  OdRcsWorkPoint block[kGatherBlock];
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(count - done, kGatherBlock);
    for (std::size_t i = 0; i < n; ++i) block[i] = points[order[done + i]];
    odrcsWriteWorkPoints(block, n, *out);
    done += n;
  }
  out->flush();  // a failed final write shows here; the release that closes the file cannot report it
  // Emptied only once every record is written, so a failed flush keeps them.
  m_pointStore->clear();
}
