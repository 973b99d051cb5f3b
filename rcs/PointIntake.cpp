// Stage 1 of the converter: every point of the data source, near duplicates dropped, into intake files.
#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

#include "IntakeFile.h"
#include "OdAlloc.h"
#include "OdError.h"
#include "ParallelWork.h"
#include "PointCloudConverterImpl.h"
#include "SpatialRules.h"

namespace {

// Metres per unit of the data source's coordinates.
double unitFactor(OdInt32 unitsCode) {
  switch (unitsCode) {
    case kRcsUnitsMillimetre: return 0.001;
    case kRcsUnitsCentimetre: return 0.01;
    case kRcsUnitsInch: return 0.0254;
    case kRcsUnitsFoot: return 0.3048;
    case kRcsUnitsUsSurveyFoot: return 0.3048006096012192;
    default: return 1.0;
  }
}

// OdGeExtents3d::addPoint written out, since intake calls it for every point.
void growExtents(OdGeExtents3d& box, const OdRcsSourcePoint& point) {
  const OdGePoint3d& lo = box.minPoint();
  const OdGePoint3d& hi = box.maxPoint();
  if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) {
    box.set(OdGePoint3d(point.x, point.y, point.z), OdGePoint3d(point.x, point.y, point.z));
    return;
  }
  box.set(OdGePoint3d(std::min(lo.x, point.x), std::min(lo.y, point.y), std::min(lo.z, point.z)),
          OdGePoint3d(std::max(hi.x, point.x), std::max(hi.y, point.y), std::max(hi.z, point.z)));
}

// Chunks the spills have written, handed over for the buffer being filled to reuse: memory the
// intake has touched already instead of fresh pages that fault one by one on the intake's thread.
// Once the intake has taken its last point, no buffer reuses them and they are freed at once.
class WrittenChunks {
 public:
  using Chunk = OdRcsSourcePointChunkList::Chunk;
  WrittenChunks() = default;
  WrittenChunks(const WrittenChunks&) = delete;
  WrittenChunks& operator=(const WrittenChunks&) = delete;
  ~WrittenChunks() { free(takeAll()); }

  void put(Chunk* chunk) {
    {
      const std::lock_guard<std::mutex> guard(m_lock);
      if (!m_closed) {
        chunk->next = m_head;
        m_head = chunk;
        return;
      }
    }
    odrxFree(chunk);
  }
  // Every chunk put so far, linked by next.
  Chunk* takeAll() {
    const std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_head, nullptr);
  }
  // Frees every chunk put so far and every one put from now on.
  void close() {
    {
      const std::lock_guard<std::mutex> guard(m_lock);
      m_closed = true;
    }
    free(takeAll());
  }
  static void free(Chunk* chunk) {
    while (chunk != nullptr) odrxFree(std::exchange(chunk, chunk->next));
  }

 private:
  std::mutex m_lock;
  Chunk* m_head = nullptr;
  bool m_closed = false;
};

}  // namespace

// Full buffers are spilled in the background, several at a time, each to a file of its own:
// writing a file is slower than filling a buffer. The files are listed in the order of the
// buffers, each once written whole. A spilling buffer gives back each chunk once written.
// The intake may end with spills still being written: the stages after it ask for each file
// when they need it (intakeFileAt), so that the first files are at work while the last are written.
struct OdPointCloudConverterImpl::IntakeSpills {
  struct Spill {
    OdCountedPtr<OdRcsSourcePointChunkList> buffer{new OdRcsSourcePointChunkList(kIntakeChunkCapacity)};
    OdString path;
    OdRcsBackgroundTask task;  // declared last: gone, and so waited for, first
  };
  WrittenChunks written;  // declared before the spills: outlives every spill that hands chunks to it
  Spill slots[kSpillsInFlight];
  std::size_t next = 0;  // the slot of the next spill, and of the oldest one still pending
  bool failed = false;
  OdString last;         // the file of the points left at the end, written once the intake ends
  bool lastPending = false;

  // Spills not yet waited for delete their files: nobody lists them any more.
  ~IntakeSpills() {
    try {
      finishAll(nullptr, false);
    } catch (...) {
      // A file that cannot be deleted stays behind, as any temporary file a failed run leaves.
    }
  }

  bool anyPending() const {
    for (const Spill& spill : slots)
      if (spill.task.pending()) return true;
    return false;
  }

  // Waits for the spill and lists its file in listed; a failure is raised when raise says so.
  // After a failure the files written whole before it stay listed, as spills in line would have
  // left them; one written after a failed spill would not have been, and goes, as does the last.
  void finish(Spill& spill, OdArray<OdString>* listed, bool raise) {
    if (!spill.task.pending()) return;
    try {
      spill.task.wait();
    } catch (...) {
      failed = true;
      if (raise) throw;
      return;
    }
    if (failed || listed == nullptr)
      odrcsDeleteTempFile(spill.path);
    else
      listed->append(spill.path);
  }
  // Lists the file of the oldest spill still pending, or else the last file; false when none is left.
  bool finishOldest(OdArray<OdString>* listed, bool raise) {
    for (std::size_t i = 0; i < kSpillsInFlight; ++i) {
      Spill& spill = slots[(next + i) % kSpillsInFlight];
      if (!spill.task.pending()) continue;
      finish(spill, listed, raise);
      return true;
    }
    if (!lastPending) return false;
    lastPending = false;
    if (failed || listed == nullptr)
      odrcsDeleteTempFile(last);
    else
      listed->append(last);
    return true;
  }
  // The pending spills, oldest first, then the last file.
  void finishAll(OdArray<OdString>* listed, bool raise) {
    while (finishOldest(listed, raise)) {
    }
  }
};

void OdPointCloudConverterImpl::deleteIntakeSpills(IntakeSpills* spills) { delete spills; }

void OdPointCloudConverterImpl::readDataSource() {
  takeInPoints();
  listIntakeFiles();
}

void OdPointCloudConverterImpl::takeInPoints() {
  pointBuffer->clear();
  intakeFiles.clear();
  acceptedCount = 0;
  if (dataSource.isNull() || dataSource->pointCount() == 0)
    throw OdError(OdString(L"Point cloud data source is empty!"));
  spills.reset(new IntakeSpills);
  IntakeSpills& pending = *spills;
  try {
    OdSourcePointIteratorPtr iterator = dataSource->newIterator();
    while (!iterator->done()) {
      OdRcsSourcePoint point = OdRcsSourcePoint::preset();
      if (!iterator->nextPoint(point)) continue;
      const double factor = unitFactor(dataSource->unitsCode());
      point.x *= factor;
      point.y *= factor;
      point.z *= factor;
      if (!acceptPoint(point)) continue;
      const OdRcsSourcePointChunkList::Chunk* const last = pointBuffer->lastChunk();
      if (last->used == last->room) {
        // The next point needs a chunk: the written ones come first.
        for (WrittenChunks::Chunk* chunk = pending.written.takeAll(); chunk != nullptr;)
          pointBuffer->keepChunk(std::exchange(chunk, chunk->next));
      }
      if (pointBuffer->total() < kSpillThreshold) continue;
      // Written chunks taken but not filled would lie idle two spills long: freed, they can serve elsewhere.
      pointBuffer->freeSpareChunks();
      IntakeSpills::Spill& spill = pending.slots[pending.next];
      pending.finish(spill, &intakeFiles, true);
      pointBuffer.swap(spill.buffer);
      WrittenChunks& written = pending.written;
      spill.task.start([&spill, &written] {
        spill.path = odrcsWriteIntakeFile(*spill.buffer, [&written](WrittenChunks::Chunk* chunk) { written.put(chunk); });
      });
      pending.next = (pending.next + 1) % kSpillsInFlight;
    }
    pending.written.close();
    // The points left make the last file, written here while the spills before it go on.
    spillPointsToTempFile();
  } catch (const OdError& error) {
    pending.finishAll(&intakeFiles, false);
    throw OdError(error);
  } catch (...) {
    pending.finishAll(&intakeFiles, false);
    throw;
  }
  pointBuffer->clear();  // gives back the chunks the spills kept
}

void OdPointCloudConverterImpl::listIntakeFiles() { listIntakeFilesUpTo(std::numeric_limits<std::size_t>::max()); }

void OdPointCloudConverterImpl::abandonIntake() {
  if (spills) spills->finishAll(&intakeFiles, false);
}

OdString OdPointCloudConverterImpl::intakeFileAt(std::size_t index) {
  listIntakeFilesUpTo(index + 1);
  return index < intakeFiles.size() ? intakeFiles[index] : OdString();
}

void OdPointCloudConverterImpl::listIntakeFilesUpTo(std::size_t count) {
  try {
    while (intakeFiles.size() < count && spills && spills->finishOldest(&intakeFiles, true)) {
    }
  } catch (...) {
    spills->finishAll(&intakeFiles, false);
    throw;
  }
}

bool OdPointCloudConverterImpl::acceptPoint(const OdRcsSourcePoint& point) {
  if (isNearDuplicateOfLast(point)) return false;
  if (point.intensity > maxIntensity) maxIntensity = point.intensity;
  if (point.intensity < minIntensity) minIntensity = point.intensity;
  growExtents(extents, point);
  pointBuffer->append(point);
  ++acceptedCount;
  return true;
}

// Only the previous accepted point counts, and points at the origin are never dropped.
bool OdPointCloudConverterImpl::isNearDuplicateOfLast(const OdRcsSourcePoint& point) const {
  const OdRcsSourcePoint* const last = pointBuffer->lastRecord();
  if (last == nullptr) return false;
  if (!(point.x * point.x + point.y * point.y + point.z * point.z > kOriginToleranceSq)) return false;
  const double dx = point.x - last->x;
  const double dy = point.y - last->y;
  const double dz = point.z - last->z;
  return odrcsSquaredLength(dx, dy, dz) < kDuplicateDistanceSq;
}

void OdPointCloudConverterImpl::spillPointsToTempFile() {
  const OdString path = odrcsWriteIntakeFile(*pointBuffer);
  pointBuffer->clearKeepingChunks();  // the next 2,000,000 points reuse them
  // Listed after the files of the spills still being written.
  if (spills && spills->anyPending()) {
    spills->last = path;
    spills->lastPending = true;
  } else {
    intakeFiles.append(path);
  }
}
