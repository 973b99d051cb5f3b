/*
 * Builds every voxel of a list, either in list order on the calling thread or on a thread pool. In
 * parallel mode, one LeafNodeProc item is posted once per logical processor. Each run takes
 * batches from a VoxelCursor under the item's lock, keeping the points of voxels handed out but
 * not yet built within a budget. When a build calls odrcsRunVoxelParts, the thread-local current
 * run lets it share its loop's parts with the item's runs that have nothing to take. The condition
 * variable `changed` wakes runs that wait on the cursor, the shared loops or the counters.
 */
#include "VoxelProcessing.h"

#include <algorithm>

#include "OdErrorTypes.h"
#include "RxDynamicLinker.h"
#include "RxKit.h"
#include "RxObjectImpl.h"
#include "VoxelBuilder.h"

namespace {

// Module name handed to loadApp to get the pool service.
const wchar_t* const kThreadPoolModuleName = L"ThreadPool";

// The run whose build this thread is in: its builds share their loops with the item's other runs.
thread_local OdPointCloudConverterImpl::LeafNodeProc* tCurrentRun = nullptr;

// Sets tCurrentRun for a scope and restores the previous value on exit, so nested scopes unwind
// correctly.
class CurrentRun {
 public:
  explicit CurrentRun(OdPointCloudConverterImpl::LeafNodeProc* run) : previous(tCurrentRun) { tCurrentRun = run; }
  ~CurrentRun() { tCurrentRun = previous; }
  CurrentRun(const CurrentRun&) = delete;
  CurrentRun& operator=(const CurrentRun&) = delete;

 private:
  OdPointCloudConverterImpl::LeafNodeProc* previous;
};

OdRxThreadPoolServicePtr loadThreadPoolService() {
  OdRxModulePtr module = odrxDynamicLinker()->loadApp(kThreadPoolModuleName, false);
  OdRxThreadPoolServicePtr service = odrxClassQuery<OdRxThreadPoolService>(module.get());
  // Raised when the loaded module does not provide the thread pool service.
  if (service.isNull()) throw OdError_NotThatKindOfClass(module->isA(), OdRxThreadPoolService::desc());
  return service;
}

// Every post shares the one item this returns, and with it one cursor, lock and set of shared
// loops.
OdApcAtomPtr newLeafNodeProc(const VoxelCursorPtr& cursor, OdUInt64 batchSize, const OdRcsVoxelBuild& build) {
  typedef OdPointCloudConverterImpl::LeafNodeProc LeafNodeProc;
  const OdSmartPtr<LeafNodeProc> proc = OdRxObjectImpl<LeafNodeProc>::createObject();
  proc->setCursor(cursor);
  proc->setBatchSize(batchSize);
  proc->setBuild(build);
  OdApcAtomPtr atom = odrxClassQuery<OdApcAtom>(proc.get());
  if (atom.isNull()) throw OdError_NotThatKindOfClass(proc->isA(), OdApcAtom::desc());
  return atom;
}

void processSequentially(OdRcsVoxelList& voxels, const OdRcsVoxelBuild& build) {
  for (OdRcsNodeOfMainOctree* const voxel : voxels) build(voxel);
}

void processInParallel(OdRcsVoxelList& voxels, const OdRcsVoxelBuild& build, OdUInt64 pointsInFlight) {
  OdRxThreadPoolServicePtr service = loadThreadPoolService();
  const unsigned processors = service->numLogicalProcessors();
  // The voxel list itself keeps its order: it is the order of the file.
  OdRcsVoxelList workList = odrcsVoxelWorkOrder(voxels);
  // The cursor covers the whole local workList: remaining is its size, runs is the processor
  // count, nothing is in flight, and the budget is pointsInFlight. workList must outlive every
  // run, which the waits below ensure.
  VoxelCursorPtr cursor(new VoxelCursor{&workList, workList.begin(), workList.end(), workList.size(), processors, 0, pointsInFlight});
  // For example, 1000 voxels on 8 processors gives 125, which is capped to 100.
  OdApcAtomPtr item = newLeafNodeProc(cursor, odrcsVoxelBatchSize(voxels.size(), processors), build);
  OdApcQueuePtr queue = service->newMultiThreadQueue(0, 0, 0);
  try {
    // Each post is one run of the same item; run ignores the index.
    for (unsigned i = 0; i < processors; ++i) queue->post(item.get(), static_cast<OdApcParamType>(i));
  } catch (...) {
    // A run in this thread failed; runs already on pool threads still use the voxels.
    try {
      // Waiting keeps workList and the cursor alive until pool-thread runs stop touching them.
      queue->wait();
    } catch (...) {
    }
    throw;
  }
  queue->wait();
  queue.release();
  item.release();
  cursor.release();
  service.release();
}

}  // namespace

ODRX_DEFINE_MEMBERS(OdPointCloudConverterImpl::LeafNodeProc, OdApcAtom)

void odrcsBuildVoxel(OdRcsNodeOfMainOctree* voxel) {
  OdRcsVoxelBuilder builder(voxel);
  // The builder's loops go through odrcsRunVoxelParts, so inside a parallel run they are spread
  // over idle runs.
  builder.setPartRunner(&odrcsRunVoxelParts);
  builder.buildVoxel();
}

void odrcsRunVoxelParts(std::size_t parts, const std::function<void(std::size_t)>& part) {
  // Only builds inside LeafNodeProc::run see a current run.
  if (tCurrentRun != nullptr) {
    tCurrentRun->runParts(parts, part);
    return;
  }
  for (std::size_t k = 0; k < parts; ++k) part(k);
}

OdUInt64 odrcsVoxelBatchSize(OdUInt64 voxelCount, OdUInt64 processors) {
  // Zero processors counts as one. For example, 250 voxels on 4 processors gives 62, and 0 voxels
  // gives 1.
  const OdUInt64 share = processors > 0 ? voxelCount / processors : voxelCount;
  const OdUInt64 capped = share < OdPointCloudConverterImpl::LeafNodeProc::kMaxBatchSize
                              ? share
                              : OdPointCloudConverterImpl::LeafNodeProc::kMaxBatchSize;
  return capped > 1 ? capped : 1;
}

OdRcsVoxelList odrcsVoxelWorkOrder(const OdRcsVoxelList& voxels) {
  OdRcsVoxelList order;
  OdRcsVoxelList shared;
  // Splits the list, keeping relative order on both sides.
  for (OdRcsNodeOfMainOctree* const voxel : voxels) (voxel->recordsShared() ? shared : order).push_back(voxel);
  // A stable sort: equal sizes stay in list order.
  order.sort([](const OdRcsNodeOfMainOctree* a, const OdRcsNodeOfMainOctree* b) {
    return a->numPoints() > b->numPoints();
  });
  // Voxels with shared records go last, unsorted.
  order.splice(order.end(), shared);
  return order;
}

OdUInt64 odrcsVoxelsToTake(OdUInt64 batchSize, OdUInt64 remaining, OdUInt64 runs) {
  // For example, 40 voxels left over 4 runs gives 40/8 = 5. With 3 left the result is 0, and the
  // floor below raises it to 1.
  const OdUInt64 share = remaining / (2 * (runs > 0 ? runs : 1));
  const OdUInt64 take = share < batchSize ? share : batchSize;
  return take > 1 ? take : 1;
}

OdUInt64 odrcsVoxelsInBatch(OdRcsVoxelList::const_iterator position, OdRcsVoxelList::const_iterator end,
                            OdUInt64 wanted) {
  OdUInt64 count = 0;
  OdUInt64 points = 0;
  // The points test comes before adding, so the voxel that crosses kVoxelBatchPoints is still
  // counted.
  for (; count < wanted && position != end && points < kVoxelBatchPoints; ++position, ++count)
    points += (*position)->numPoints();
  return count;
}

OdUInt64 odrcsVoxelPointsInFlight(OdUInt64 scanPoints) {
  // For example, a 24,000,000-point scan gives 2,000,000; a 6,000,000-point scan gives 500,000,
  // which is raised to 1,048,576.
  const OdUInt64 share = scanPoints / kScanPointsPerPointInFlight;
  return share > kVoxelPointsInFlight ? share : kVoxelPointsInFlight;
}

void odrcsProcessVoxelList(OdRcsVoxelList& voxels, bool multiThreaded, const OdRcsVoxelBuild& build,
                           OdUInt64 pointsInFlight) {
  if (multiThreaded) {
    processInParallel(voxels, build, pointsInFlight);
  } else {
    processSequentially(voxels, build);
  }
}

void OdPointCloudConverterImpl::processVoxels(bool multiThreaded) {
  odrcsProcessVoxelList(voxels, multiThreaded, &odrcsBuildVoxel, odrcsVoxelPointsInFlight(acceptedCount));
  // Every voxel is built: the shared data is written whole before the shared records go.
  sharedFiles.finishData();
  sharedFiles.removeRecords();
}

OdPointCloudConverterImpl::LeafNodeProc::LeafNodeProc() = default;

OdPointCloudConverterImpl::LeafNodeProc::~LeafNodeProc() = default;

void OdPointCloudConverterImpl::LeafNodeProc::run(OdApcParamType) {
  // Lets odrcsRunVoxelParts on this thread reach runParts.
  const CurrentRun current(this);
  // The lock is held except while building or running a part.
  std::unique_lock<OdCriticalSection> guard(lock);
  for (;;) {
    BatchSlots slots = {};
    OdUInt64 points = 0;
    SharedLoop* loop = nullptr;
    const OdUInt64 taken = nextWork(guard, slots, points, loop);
    // nextWork returns a loop only when no batch could be taken, so voxels come before shared
    // parts.
    if (loop != nullptr) {
      runNextPart(guard, *loop);
      continue;
    }
    // No voxel is left and no batch is in flight, so this run ends.
    if (taken == 0) return;
    // Builds run unlocked, so other runs can take batches and parts meanwhile.
    guard.unlock();
    // A failed build's batch leaves the points in flight too, or the runs waiting for them would wait for ever.
    try {
      for (OdUInt64 i = 0; i < taken; ++i) build(slots[i]);
    } catch (...) {
      finishBatch(points);
      throw;
    }
    finishBatch(points);
    guard.lock();
  }
}

OdUInt64 OdPointCloudConverterImpl::LeafNodeProc::nextWork(std::unique_lock<OdCriticalSection>& guard,
                                                           BatchSlots& slots, OdUInt64& points, SharedLoop*& loop) {
  for (;;) {
    const OdUInt64 taken = takeBatch(slots, points);
    if (taken > 0) return taken;
    if (!sharedLoops.empty()) {
      loop = sharedLoops.front();
      return 0;
    }
    // Nothing fits while the largest are built: wait for a batch to end or a loop to be shared.
    if (cursor.isNull() || batchesInFlight == 0) return 0;
    ++waitingRuns;
    // Wakes on finishBatch, a newly shared loop, or a loop's last part ending.
    changed.wait(guard);
    --waitingRuns;
  }
}

void OdPointCloudConverterImpl::LeafNodeProc::runNextPart(std::unique_lock<OdCriticalSection>& guard,
                                                          SharedLoop& loop) {
  // The index is taken under the lock. Once the last part is taken, the loop leaves sharedLoops so
  // no run picks it again, though it stays alive in runParts until every part has ended.
  const std::size_t k = loop.next++;
  if (loop.next == loop.parts) sharedLoops.erase(std::find(sharedLoops.begin(), sharedLoops.end(), &loop));
  guard.unlock();
  std::exception_ptr failure;
  try {
    (*loop.part)(k);
  } catch (...) {
    failure = std::current_exception();
  }
  guard.lock();
  // Only the first failure is kept.
  if (failure && !loop.failure) loop.failure = failure;
  // Wakes the owning runParts, which waits for ended == parts.
  if (++loop.ended == loop.parts) changed.notify_all();
}

void OdPointCloudConverterImpl::LeafNodeProc::runParts(std::size_t parts,
                                                       const std::function<void(std::size_t)>& part) {
  // With zero parts, no loop is pushed, since it could never be taken.
  if (parts == 0) return;
  // The loop lives on this frame; sharedLoops holds only its address.
  SharedLoop loop{&part, parts, 0, 0, nullptr};
  std::unique_lock<OdCriticalSection> guard(lock);
  sharedLoops.push_back(&loop);
  changed.notify_all();
  while (loop.next < loop.parts) runNextPart(guard, loop);
  // The loop lives here: the parts other runs took must end before it goes.
  changed.wait(guard, [&] { return loop.ended == loop.parts; });
  if (loop.failure) std::rethrow_exception(loop.failure);
}

void OdPointCloudConverterImpl::LeafNodeProc::runWithObject(OdRxObject*) {}

OdUInt64 OdPointCloudConverterImpl::LeafNodeProc::takeBatch(BatchSlots& slots, OdUInt64& points) {
  // A batch size of 0 becomes 1 and one above kMaxBatchSize is capped, so slots never overrun.
  const OdUInt64 limit = batchSize == 0 ? 1 : (batchSize < kMaxBatchSize ? batchSize : kMaxBatchSize);
  points = 0;
  if (cursor.isNull() || cursor->remaining == 0) return 0;
  const OdUInt64 inFlight = cursor->pointsInFlight;
  const auto fits = [&](const OdRcsNodeOfMainOctree* voxel) {
    // With nothing in flight, any voxel fits. For example, with a budget of 1,048,576 and 900,000
    // in flight, a 200,000-point voxel does not.
    return inFlight + points == 0 || inFlight + points + voxel->numPoints() <= cursor->budget;
  };
  const OdUInt64 wanted = odrcsVoxelsToTake(limit, cursor->remaining, cursor->runs);
  // The loop below stops early at the first front voxel that does not fit.
  const OdUInt64 fromFront = odrcsVoxelsInBatch(cursor->position, cursor->last, wanted);
  OdUInt64 taken = 0;
  for (; taken < fromFront && fits(*cursor->position); ++taken, ++cursor->position) {
    slots[taken] = *cursor->position;
    points += slots[taken]->numPoints();
  }
  // The largest left must wait: the same batch rule from the back, the smallest voxels first.
  if (taken == 0) {
    OdRcsVoxelList::iterator next = cursor->last;
    // Steps back from last, checking each voxel before it joins, and never passes position.
    while (taken < wanted && cursor->position != cursor->last && points < kVoxelBatchPoints && fits(*--next)) {
      slots[taken++] = *next;
      points += (*next)->numPoints();
      // Moving last down takes the voxel out of the range still to hand out.
      cursor->last = next;
    }
    // Built in list order, as from the front: shared data is read back in the order it was written.
    std::reverse(slots, slots + taken);
  }
  // Nothing fits: this run waits for the builds in flight.
  cursor->remaining -= taken;
  cursor->pointsInFlight += points;
  // nextWork waits only while batchesInFlight is above zero.
  if (taken > 0) ++batchesInFlight;
  return taken;
}

void OdPointCloudConverterImpl::LeafNodeProc::finishBatch(OdUInt64 points) {
  std::lock_guard<OdCriticalSection> guard(lock);
  if (batchesInFlight > 0) --batchesInFlight;
  // Woken runs retry takeBatch with the points now freed.
  if (waitingRuns > 0) changed.notify_all();
  if (cursor.isNull()) return;
  // The subtraction is clamped, so pointsInFlight never goes below zero.
  cursor->pointsInFlight -= points < cursor->pointsInFlight ? points : cursor->pointsInFlight;
}
