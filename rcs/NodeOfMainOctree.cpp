/*
 * Implements the main octree node and keeps voxel-only state in a VoxelPart made on first use. A
 * voxel's records start in a chunk buffer. From there they are copied into an exactly sized array
 * in memory (holdPoints), encoded into the shared voxel files as record runs (encodeRecords, then
 * recordsSharedAt), or appended to a voxel file of its own (flushPoints), which also takes over
 * any shared records. readRecords reads from whichever place holds them, and releaseRecords lets
 * them go. Built data are kept in memory, in the shared files or at filePath, and the inner tree's
 * per-depth counts are stored without trailing zeros.
 */
#include "NodeOfMainOctree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "OdError.h"
#include "OdErrorTypes.h"
#include "RxKit.h"
#include "SystemServices.h"

namespace {

// Records are gathered by order into a stack block before each write: 600 records are written as
// 256, 256 and then 88.
constexpr std::size_t kGatherBlock = 256;  // records gathered per write

}  // namespace

OdRcsNodeOfMainOctree::OdRcsNodeOfMainOctree() = default;

OdRcsNodeOfMainOctree::~OdRcsNodeOfMainOctree() = default;

OdRcsNodeOfMainOctree::VoxelPart& OdRcsNodeOfMainOctree::voxelPart() {
  if (!m_voxel) {
    // Made with nothrow new, so running out of memory raises OdError(eOutOfMemory) like the other
    // failures here.
    m_voxel.reset(new (std::nothrow) VoxelPart);
    if (!m_voxel) throw OdError(eOutOfMemory);
  }
  return *m_voxel;
}

const OdRcsWorkPointChunkList& OdRcsNodeOfMainOctree::pointStore() const {
  // Nodes without a voxel part get this shared empty list, so reading the store never creates a
  // part.
  static const OdRcsWorkPointChunkList empty(kChunkCapacity, kFirstChunkCapacity);
  return m_voxel ? m_voxel->pointStore : empty;
}

void OdRcsDepthCounts::assign(const OdInt32* counts) {
  std::size_t used = kSlots;
  while (used > 0 && counts[used - 1] == 0) --used;
  std::unique_ptr<OdInt32[]> kept;
  if (used > 0) {
    kept.reset(new (std::nothrow) OdInt32[used]);
    if (!kept) throw OdError(eOutOfMemory);
    std::copy(counts, counts + used, kept.get());
  }
  m_counts = std::move(kept);
  m_used = static_cast<OdUInt8>(used);
  m_set = true;
}

OdInt32 OdRcsDepthCounts::at(std::size_t depth) const {
  if (!m_set || depth >= kSlots) throw OdError_InvalidIndex();
  return depth < m_used ? m_counts[depth] : 0;
}

OdArray<OdInt32> OdRcsDepthCounts::toArray() const {
  OdArray<OdInt32> counts;
  if (!m_set) return counts;
  counts.assign(kSlots, 0);
  // The result is rebuilt to the full kSlots, with zeros past m_used.
  std::copy(m_counts.get(), m_counts.get() + m_used, counts.begin());
  return counts;
}

OdArray<OdInt32> OdRcsNodeOfMainOctree::innerNodeCounts() const {
  return m_voxel ? m_voxel->innerNodeCounts.toArray() : OdArray<OdInt32>();
}

OdArray<OdInt32> OdRcsNodeOfMainOctree::leafCounts() const {
  return m_voxel ? m_voxel->leafCounts.toArray() : OdArray<OdInt32>();
}

OdInt32 OdRcsNodeOfMainOctree::innerNodeCount(std::size_t depth) const {
  if (!m_voxel) throw OdError_InvalidIndex();
  return m_voxel->innerNodeCounts.at(depth);
}

OdInt32 OdRcsNodeOfMainOctree::leafCount(std::size_t depth) const {
  if (!m_voxel) throw OdError_InvalidIndex();
  return m_voxel->leafCounts.at(depth);
}

void OdRcsNodeOfMainOctree::setInnerNodeCounts(const OdInt32* counts) {
  if (counts == nullptr) return;
  voxelPart().innerNodeCounts.assign(counts);
}

void OdRcsNodeOfMainOctree::setLeafCounts(const OdInt32* counts) {
  if (counts == nullptr) return;
  voxelPart().leafCounts.assign(counts);
}

OdRcsNodeOfMainOctree* OdRcsNodeOfMainOctree::addChild(OdUInt8 octant, const OdGeExtents3d& cube) {
  std::unique_ptr<OdRcsNodeOfMainOctree> owned(new OdRcsNodeOfMainOctree);
  OdRcsNodeOfMainOctree* const child = owned.get();
  child->setBox(cube);
  child->setParent(this);
  child->setDepth(depth() + 1);
  // The unique_ptr frees the child if a setter throws; ownership passes to the base only once the
  // child is fully set up.
  setChild(octant, owned.release());
  return child;
}

void OdRcsNodeOfMainOctree::countPoint(const OdRcsWorkPoint& point) {
  ++m_numPoints;
  m_pointBox.addPoint(OdGePoint3d(point.x, point.y, point.z));
}

void OdRcsNodeOfMainOctree::countPoints(OdUInt64 count, const OdGeExtents3d& box) {
  m_numPoints += count;
  m_pointBox.addExt(box);
}

void OdRcsNodeOfMainOctree::bufferPoint(const OdRcsWorkPoint& point) { voxelPart().pointStore.append(point); }

void OdRcsNodeOfMainOctree::flushPoints() { flushPoints(nullptr, nullptr, 0); }

void OdRcsNodeOfMainOctree::flushPoints(const OdRcsWorkPoint* points, const OdUInt32* order, std::size_t count) {
  VoxelPart& voxel = voxelPart();
  // Only a name made here is undone on failure; a file that already existed keeps its path.
  const bool named = !voxel.filePath.isEmpty();
  if (!named) voxel.filePath = odrcsNewTempFileName();
  try {
    const OdStreamBufPtr out =
        odrxSystemServices()->createFile(voxel.filePath, kFileWrite, kShareReadWrite, kOpenAlways);
    // Opening with kOpenAlways and seeking to the end appends after records written by earlier
    // flushes.
    out->seek(0, kSeekFromEnd);
    // Shared records go first, so the file holds the same order readRecords gives: shared, then
    // held, then buffered, then the ordered points.
    if (recordsShared()) {
      // Outgrown the shared files: its records there come first in its own file.
      std::vector<OdRcsWorkPoint> shared(voxel.shared->records);
      readSharedRecords(shared.data(), shared.size());
      odrcsWriteWorkPoints(shared.data(), shared.size(), *out);
    }
    odrcsWriteWorkPoints(voxel.held.get(), voxel.heldCount, *out);
    for (auto* chunk = voxel.pointStore.firstChunk(); chunk != nullptr; chunk = chunk->next)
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
    // The records stay where they were, held, shared or buffered, for a voxel that had no file.
    if (!named) voxel.filePath = OdString();
    throw;
  }
  // Emptied only once every record is written, so a failed flush keeps them.
  voxel.pointStore.clear();
  voxel.held.reset();
  voxel.heldCount = 0;
  // Dropping the shared part makes recordsShared() false and sharedFiles() null, so later reads
  // use filePath.
  voxel.shared.reset();
}

bool OdRcsNodeOfMainOctree::mayHold(std::size_t count, OdUInt32 most) const {
  // Summed in size_t so that adding count cannot wrap an OdUInt32.
  const std::size_t total = std::size_t{heldPoints()} + bufferedPoints() + count;
  // Holding nothing at all answers false.
  return recordsHeld() && total > 0 && total <= most;
}

void OdRcsNodeOfMainOctree::holdPoints(const OdRcsWorkPoint* points, const OdUInt32* order, std::size_t count) {
  VoxelPart& voxel = voxelPart();
  const std::size_t total = std::size_t{voxel.heldCount} + voxel.pointStore.total() + count;
  // With nothing buffered and count 0, the existing array stays as it is.
  if (total == voxel.heldCount) return;
  // Sized exactly: a small voxel's records take what they need and no more.
  std::unique_ptr<OdRcsWorkPoint[]> held(new (std::nothrow) OdRcsWorkPoint[total]);
  if (!held) throw OdError(eOutOfMemory);
  std::copy(voxel.held.get(), voxel.held.get() + voxel.heldCount, held.get());
  std::size_t at = voxel.heldCount;
  voxel.pointStore.forEach([&](const OdRcsWorkPoint& p) { held[at++] = p; });
  for (std::size_t i = 0; i < count; ++i) held[at++] = points[order[i]];
  // As the record reader gives them back, so a record reads the same from memory as from a file.
  for (std::size_t i = voxel.heldCount; i < total; ++i) {
    held[i].x = odrcsSanitizeCoordinate(held[i].x);
    held[i].y = odrcsSanitizeCoordinate(held[i].y);
    held[i].z = odrcsSanitizeCoordinate(held[i].z);
  }
  voxel.held = std::move(held);
  voxel.heldCount = static_cast<OdUInt32>(total);
  voxel.pointStore.clear();
}

std::size_t OdRcsNodeOfMainOctree::encodeRecords(const OdRcsWorkPoint* points, const OdUInt32* order,
                                                 std::size_t count, OdUInt8* out) const {
  std::size_t at = 0;
  if (m_voxel) {
    odrcsEncodeWorkPoints(m_voxel->held.get(), m_voxel->heldCount, out);
    at = m_voxel->heldCount;
    for (auto* chunk = m_voxel->pointStore.firstChunk(); chunk != nullptr; chunk = chunk->next) {
      odrcsEncodeWorkPoints(chunk->records(), chunk->used, out + at * kRcsWorkPointSize);
      at += chunk->used;
    }
  }
  // Offsets count whole records: with 3 held and one chunk of 5, the chunk starts at 3 *
  // kRcsWorkPointSize and the ordered points start at record 8. The caller must give room for all
  // of them.
  for (std::size_t i = 0; i < count; ++i, ++at) odrcsEncodeWorkPoints(&points[order[i]], 1, out + at * kRcsWorkPointSize);
  return at;
}

OdRcsNodeOfMainOctree::SharedPart& OdRcsNodeOfMainOctree::sharedPart(OdRcsSharedVoxelFiles& files) {
  VoxelPart& voxel = voxelPart();
  if (!voxel.shared) {
    voxel.shared.reset(new (std::nothrow) SharedPart);
    if (!voxel.shared) throw OdError(eOutOfMemory);
  }
  voxel.shared->files = &files;
  return *voxel.shared;
}

void OdRcsNodeOfMainOctree::recordsSharedAt(OdRcsSharedVoxelFiles& files, OdUInt64 first, OdUInt32 count) {
  VoxelPart& voxel = voxelPart();
  SharedPart& shared = sharedPart(files);
  const OdRcsRecordRun run{first, count};
  // A first run with count 0 means no run has been recorded yet.
  if (shared.firstRun.count == 0) {
    shared.firstRun = run;
  } else {
    OdRcsRecordRun& last = shared.moreRuns.empty() ? shared.firstRun : shared.moreRuns.back();
    // Adjacent runs merge: run {100, 20} followed by first 120 and count 5 becomes {100, 25}; a
    // gap starts a new run.
    if (last.first + last.count == first)
      last.count += count;
    else
      shared.moreRuns.push_back(run);
  }
  shared.records += count;
  // These records now live in the shared files, so the copies in memory are freed.
  voxel.pointStore.clear();
  voxel.held.reset();
  voxel.heldCount = 0;
}

void OdRcsNodeOfMainOctree::readSharedRecords(OdRcsWorkPoint* out, OdUInt64 count) const {
  const SharedPart& shared = *m_voxel->shared;
  // Asking for more than the runs hold fails before anything is read.
  if (count > shared.records) throw OdError(eEndOfFile);
  const auto readRun = [&](OdRcsRecordRun run) {
    if (count == 0) return;
    // Each run is cut to what is still wanted: runs {0, 10} and {50, 10} with count 15 read 10,
    // then 5, and later runs read nothing.
    run.count = static_cast<OdUInt32>(std::min<OdUInt64>(run.count, count));
    shared.files->readRecords(run, out);
    out += run.count;
    count -= run.count;
  };
  readRun(shared.firstRun);
  for (const OdRcsRecordRun& run : shared.moreRuns) readRun(run);
}

void OdRcsNodeOfMainOctree::readRecords(OdRcsWorkPoint* out, OdUInt64 count) const {
  if (recordsShared()) {
    readSharedRecords(out, count);
    return;
  }
  if (!recordsHeld()) {
    // Neither shared nor held means the records are in a voxel file of the voxel's own.
    const OdStreamBufPtr in = odrcsOpenForReading(m_voxel->filePath);
    odrcsReadWorkPoints(out, static_cast<std::size_t>(count), *in);
    return;
  }
  if (count > heldPoints()) throw OdError(eEndOfFile);
  if (count > 0) std::copy(m_voxel->held.get(), m_voxel->held.get() + count, out);
}

OdStreamBufPtr OdRcsNodeOfMainOctree::releaseRecords() {
  if (recordsShared()) {
    // The shared files stay until every voxel in them is built; the voxel's data go there too.
    SharedPart& shared = *m_voxel->shared;
    // With records at 0, recordsShared() turns false, but the part and its data place remain, so
    // dataShared() still answers.
    shared.records = 0;
    shared.firstRun = OdRcsRecordRun();
    // Swapping with an empty vector frees the runs' capacity, not just their contents.
    std::vector<OdRcsRecordRun>().swap(shared.moreRuns);
    return OdStreamBufPtr();
  }
  if (!recordsHeld()) return odrcsOpenForDeletion(m_voxel->filePath);
  if (m_voxel) {
    m_voxel->held.reset();
    m_voxel->heldCount = 0;
  }
  return OdStreamBufPtr();
}

void OdRcsNodeOfMainOctree::shareData(OdRcsSharedVoxelFiles& files, const OdRcsDataPlace& place) {
  SharedPart& shared = sharedPart(files);
  shared.dataShared = true;
  shared.data = place;
  // Cleared so that filePath() is empty while the data are in the shared files.
  voxelPart().filePath = OdString();
}

void OdRcsNodeOfMainOctree::holdData(std::vector<OdUInt8>&& data) {
  VoxelPart& voxel = voxelPart();
  // Uses plain new, so a failed allocation here throws std::bad_alloc rather than OdError.
  voxel.heldData.reset(new std::vector<OdUInt8>(std::move(data)));
  voxel.filePath = OdString();
}
