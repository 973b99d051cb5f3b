#include "NodeOfMainOctree.h"

#include <algorithm>
#include <cstring>

#include "OdError.h"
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
  const bool named = !m_filePath.isEmpty();
  if (!named) m_filePath = odrcsNewTempFileName();
  try {
    const OdStreamBufPtr out =
        odrxSystemServices()->createFile(m_filePath, kFileWrite, kShareReadWrite, kOpenAlways);
    out->seek(0, kSeekFromEnd);
    odrcsWriteWorkPoints(m_held.get(), m_heldCount, *out);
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
  } catch (...) {
    // The records stay where they were, held or buffered, for a voxel that had no file.
    if (!named) m_filePath = OdString();
    throw;
  }
  // Emptied only once every record is written, so a failed flush keeps them.
  m_pointStore->clear();
  m_held.reset();
  m_heldCount = 0;
}

bool OdRcsNodeOfMainOctree::mayHold(std::size_t count, OdUInt32 most) const {
  const std::size_t total = std::size_t{m_heldCount} + m_pointStore->total() + count;
  return recordsHeld() && total > 0 && total <= most;
}

void OdRcsNodeOfMainOctree::holdPoints(const OdRcsWorkPoint* points, const OdUInt32* order, std::size_t count) {
  const std::size_t total = std::size_t{m_heldCount} + m_pointStore->total() + count;
  if (total == m_heldCount) return;
  // Sized exactly: a small voxel's records take what they need and no more.
  std::unique_ptr<OdRcsWorkPoint[]> held(new (std::nothrow) OdRcsWorkPoint[total]);
  if (!held) throw OdError(eOutOfMemory);
  std::copy(m_held.get(), m_held.get() + m_heldCount, held.get());
  std::size_t at = m_heldCount;
  m_pointStore->forEach([&](const OdRcsWorkPoint& p) { held[at++] = p; });
  for (std::size_t i = 0; i < count; ++i) held[at++] = points[order[i]];
  // As the record reader gives them back, so a record reads the same from memory as from a file.
  for (std::size_t i = m_heldCount; i < total; ++i) {
    held[i].x = odrcsSanitizeCoordinate(held[i].x);
    held[i].y = odrcsSanitizeCoordinate(held[i].y);
    held[i].z = odrcsSanitizeCoordinate(held[i].z);
  }
  m_held = std::move(held);
  m_heldCount = static_cast<OdUInt32>(total);
  m_pointStore->clear();
}

void OdRcsNodeOfMainOctree::readRecords(OdRcsWorkPoint* out, OdUInt64 count) const {
  if (!recordsHeld()) {
    const OdStreamBufPtr in = odrcsOpenForReading(m_filePath);
    odrcsReadWorkPoints(out, static_cast<std::size_t>(count), *in);
    return;
  }
  if (count > m_heldCount) throw OdError(eEndOfFile);
  std::copy(m_held.get(), m_held.get() + count, out);
}

OdStreamBufPtr OdRcsNodeOfMainOctree::releaseRecords() {
  if (!recordsHeld()) return odrcsOpenForDeletion(m_filePath);
  m_held.reset();
  m_heldCount = 0;
  return OdStreamBufPtr();
}

void OdRcsNodeOfMainOctree::holdData(std::vector<OdUInt8>&& data) {
  m_heldData.reset(new std::vector<OdUInt8>(std::move(data)));
  m_filePath = OdString();
}
