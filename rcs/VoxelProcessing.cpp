#include "VoxelProcessing.h"

#include "OdErrorTypes.h"
#include "RxDynamicLinker.h"
#include "RxKit.h"
#include "RxObjectImpl.h"
#include "VoxelBuilder.h"

namespace {

const wchar_t* const kThreadPoolModuleName = L"ThreadPool";

OdRxThreadPoolServicePtr loadThreadPoolService() {
  OdRxModulePtr module = odrxDynamicLinker()->loadApp(kThreadPoolModuleName, false);
  OdRxThreadPoolServicePtr service = odrxClassQuery<OdRxThreadPoolService>(module.get());
  if (service.isNull()) throw OdError_NotThatKindOfClass(module->isA(), OdRxThreadPoolService::desc());
  return service;
}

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
  VoxelCursorPtr cursor(new VoxelCursor{&workList, workList.begin(), workList.end(), workList.size(), processors, 0, pointsInFlight});
  OdApcAtomPtr item = newLeafNodeProc(cursor, odrcsVoxelBatchSize(voxels.size(), processors), build);
  OdApcQueuePtr queue = service->newMultiThreadQueue(0, 0, 0);
  try {
    for (unsigned i = 0; i < processors; ++i) queue->post(item.get(), static_cast<OdApcParamType>(i));
  } catch (...) {
    // A run in this thread failed; runs already on pool threads still use the voxels.
    try {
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
  builder.buildVoxel();
}

OdUInt64 odrcsVoxelBatchSize(OdUInt64 voxelCount, OdUInt64 processors) {
  const OdUInt64 share = processors > 0 ? voxelCount / processors : voxelCount;
  const OdUInt64 capped = share < OdPointCloudConverterImpl::LeafNodeProc::kMaxBatchSize
                              ? share
                              : OdPointCloudConverterImpl::LeafNodeProc::kMaxBatchSize;
  return capped > 1 ? capped : 1;
}

OdRcsVoxelList odrcsVoxelWorkOrder(const OdRcsVoxelList& voxels) {
  OdRcsVoxelList order(voxels.begin(), voxels.end());
  // A stable sort: equal sizes stay in list order.
  order.sort([](const OdRcsNodeOfMainOctree* a, const OdRcsNodeOfMainOctree* b) {
    return a->numPoints() > b->numPoints();
  });
  return order;
}

OdUInt64 odrcsVoxelsToTake(OdUInt64 batchSize, OdUInt64 remaining, OdUInt64 runs) {
  const OdUInt64 share = remaining / (2 * (runs > 0 ? runs : 1));
  const OdUInt64 take = share < batchSize ? share : batchSize;
  return take > 1 ? take : 1;
}

OdUInt64 odrcsVoxelsInBatch(OdRcsVoxelList::const_iterator position, OdRcsVoxelList::const_iterator end,
                            OdUInt64 wanted) {
  OdUInt64 count = 0;
  OdUInt64 points = 0;
  for (; count < wanted && position != end && points < kVoxelBatchPoints; ++position, ++count)
    points += (*position)->numPoints();
  return count;
}

OdUInt64 odrcsVoxelPointsInFlight(OdUInt64 scanPoints) {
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
}

OdPointCloudConverterImpl::LeafNodeProc::LeafNodeProc() = default;

OdPointCloudConverterImpl::LeafNodeProc::~LeafNodeProc() = default;

void OdPointCloudConverterImpl::LeafNodeProc::run(OdApcParamType) {
  for (;;) {
    BatchSlots slots = {};
    OdUInt64 points = 0;
    const OdUInt64 taken = takeBatch(slots, points);
    if (taken == 0) return;
    for (OdUInt64 i = 0; i < taken; ++i) build(slots[i]);
    finishBatch(points);
  }
}

void OdPointCloudConverterImpl::LeafNodeProc::runWithObject(OdRxObject*) {}

OdUInt64 OdPointCloudConverterImpl::LeafNodeProc::takeBatch(BatchSlots& slots, OdUInt64& points) {
  const OdUInt64 limit = batchSize == 0 ? 1 : (batchSize < kMaxBatchSize ? batchSize : kMaxBatchSize);
  std::lock_guard<OdCriticalSection> guard(lock);
  points = 0;
  if (cursor.isNull() || cursor->remaining == 0) return 0;
  const OdUInt64 inFlight = cursor->pointsInFlight;
  const auto fits = [&](const OdRcsNodeOfMainOctree* voxel) {
    return inFlight + points == 0 || inFlight + points + voxel->numPoints() <= cursor->budget;
  };
  const OdUInt64 wanted = odrcsVoxelsToTake(limit, cursor->remaining, cursor->runs);
  const OdUInt64 fromFront = odrcsVoxelsInBatch(cursor->position, cursor->last, wanted);
  OdUInt64 taken = 0;
  for (; taken < fromFront && fits(*cursor->position); ++taken, ++cursor->position) {
    slots[taken] = *cursor->position;
    points += slots[taken]->numPoints();
  }
  // The largest left must wait: the same batch rule from the back, the smallest voxels first.
  if (taken == 0) {
    OdRcsVoxelList::iterator next = cursor->last;
    while (taken < wanted && cursor->position != cursor->last && points < kVoxelBatchPoints && fits(*--next)) {
      slots[taken++] = *next;
      points += (*next)->numPoints();
      cursor->last = next;
    }
  }
  // Nothing fits: this run ends, and the runs whose builds are in flight take the rest.
  cursor->remaining -= taken;
  cursor->pointsInFlight += points;
  return taken;
}

void OdPointCloudConverterImpl::LeafNodeProc::finishBatch(OdUInt64 points) {
  std::lock_guard<OdCriticalSection> guard(lock);
  if (cursor.isNull()) return;
  cursor->pointsInFlight -= points < cursor->pointsInFlight ? points : cursor->pointsInFlight;
}
