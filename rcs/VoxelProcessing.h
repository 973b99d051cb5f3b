#pragma once
// The voxel stage: every voxel of the converter's list built once, one by one or on the
// kit's thread pool, where posted runs of one work item take batches of voxels.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "CriticalSection.h"
#include "NodeOfMainOctree.h"
#include "OdCountedPtr.h"
#include "PointCloudConverterImpl.h"
#include "ThreadPool.h"

// The voxels still to hand out, largest first: runs take them from the front while the points
// of the builds in flight stay within the budget, and from the back (the smallest) otherwise.
// Shared by processVoxels and its work item.
struct VoxelCursor {
  OdRcsVoxelList* list = nullptr;
  OdRcsVoxelList::iterator position;  // the first voxel not handed out
  OdRcsVoxelList::iterator last;      // one past the last voxel not handed out
  OdUInt64 remaining = 0;             // voxels from position to last
  OdUInt64 runs = 1;                  // runs that share the list
  OdUInt64 pointsInFlight = 0;        // of the voxels handed out and not yet built
  OdUInt64 budget = 0;                // that pointsInFlight stays within (odrcsVoxelPointsInFlight)
};

typedef OdCountedPtr<VoxelCursor> VoxelCursorPtr;

// What the stage does with one voxel; must be safe to call for different voxels at once.
typedef std::function<void(OdRcsNodeOfMainOctree*)> OdRcsVoxelBuild;

// Builds the voxel with a fresh OdRcsVoxelBuilder, whose large loops run in parts (odrcsRunVoxelParts).
void odrcsBuildVoxel(OdRcsNodeOfMainOctree* voxel);

// Calls part(k) for every k in [0, parts) exactly once and returns when all have ended, raising
// what a part raised. In a build of the parallel voxel stage, the stage's runs that have no voxel
// to take run parts too; elsewhere they run in turn on this thread.
void odrcsRunVoxelParts(std::size_t parts, const std::function<void(std::size_t)>& part);

// Voxels one run takes under the lock: voxelCount / processors, at most 100, at least 1.
OdUInt64 odrcsVoxelBatchSize(OdUInt64 voxelCount, OdUInt64 processors);

// The order in which the parallel mode hands the voxels out: the largest (most points) first,
// voxels of equal size in list order, so that the last builds to start are short ones; the voxels
// whose records are in the shared files last, in list order, so that each thread appends their data
// to its shared data file in the order the RCS file takes it.
OdRcsVoxelList odrcsVoxelWorkOrder(const OdRcsVoxelList& voxels);

// Voxels one run takes under the lock: the batch size, but no more than a share of what is
// left for each run, so that the last voxels are spread over every run.
OdUInt64 odrcsVoxelsToTake(OdUInt64 batchSize, OdUInt64 remaining, OdUInt64 runs);

// Points after which a batch ends early: a batch of the largest voxels would keep one run busy
// long after the others have finished.
constexpr OdUInt64 kVoxelBatchPoints = 65536;

// How many of the voxels from position on make one batch: at most wanted, and no more once the
// batch holds kVoxelBatchPoints points (at least one voxel while any is left).
OdUInt64 odrcsVoxelsInBatch(OdRcsVoxelList::const_iterator position, OdRcsVoxelList::const_iterator end,
                            OdUInt64 wanted);

// Points of the voxels being built at once that runs stay within: a build's memory follows its
// voxel's points, and the largest voxels all built together would take far more than the rest of
// a conversion. A voxel that does not fit while the largest are built waits for them; when
// nothing is being built, any voxel fits.
constexpr OdUInt64 kVoxelPointsInFlight = 2 * 524288;

// Points of the scan for each point in flight beyond kVoxelPointsInFlight. A build takes a few
// hundred bytes a point, about twelve times a point as the scan is handed in, and the data source
// lets its points go once they are in the intake files: builds of a twelfth of the scan's points
// at once take about what the data source took, and larger scans keep every core on their largest voxels.
constexpr OdUInt64 kScanPointsPerPointInFlight = 12;

// The budget of points in flight for a scan of scanPoints points.
OdUInt64 odrcsVoxelPointsInFlight(OdUInt64 scanPoints);

// Applies build to every voxel of the list exactly once: in list order on this thread, or
// spread over the "ThreadPool" module's threads, largest first, with at most pointsInFlight
// points being built at once (see the budget above). Raises what a build raised.
void odrcsProcessVoxelList(OdRcsVoxelList& voxels, bool multiThreaded, const OdRcsVoxelBuild& build,
                           OdUInt64 pointsInFlight = kVoxelPointsInFlight);

class OdPointCloudConverterImpl::LeafNodeProc : public OdApcAtom {
  ODRX_DECLARE_MEMBERS(LeafNodeProc);

  static constexpr OdUInt64 kMaxBatchSize = 100;

  LeafNodeProc();
  ~LeafNodeProc() override;

  void setCursor(const VoxelCursorPtr& voxelCursor) { cursor = voxelCursor; }
  void setBatchSize(OdUInt64 size) { batchSize = size; }
  void setBuild(const OdRcsVoxelBuild& voxelBuild) { build = voxelBuild; }

  // Builds batches of voxels from the cursor, and runs parts of the loops other runs' builds
  // share out, until no voxel is left and no build is running; the parameter is unused.
  void run(OdApcParamType parameter) override;
  void runWithObject(OdRxObject* parameter) override;

  // odrcsRunVoxelParts for a build of one of this item's runs.
  void runParts(std::size_t parts, const std::function<void(std::size_t)>& part);

 private:
  typedef OdRcsNodeOfMainOctree* BatchSlots[kMaxBatchSize];

  // A loop a build shares out: its parts are taken in order, each by one run.
  struct SharedLoop {
    const std::function<void(std::size_t)>* part;
    std::size_t parts;
    std::size_t next;   // the first part not yet taken
    std::size_t ended;  // parts that have ended
    std::exception_ptr failure;
  };

  // Fills the slots (the lock held); returns the number taken and adds their points to pointsInFlight.
  OdUInt64 takeBatch(BatchSlots& slots, OdUInt64& points);
  // Takes a built batch's points off the ones in flight.
  void finishBatch(OdUInt64 points);
  // Under the lock: a batch when one fits, else a part of a shared loop, else waits for either;
  // 0 with loop null once no voxel is left and no batch is being built.
  OdUInt64 nextWork(std::unique_lock<OdCriticalSection>& guard, BatchSlots& slots, OdUInt64& points, SharedLoop*& loop);
  // Runs the next part of loop outside the lock (held on entry and on return).
  void runNextPart(std::unique_lock<OdCriticalSection>& guard, SharedLoop& loop);

  VoxelCursorPtr cursor;
  OdCriticalSection lock;
  std::condition_variable_any changed;  // a batch ended, a loop was shared, or a loop's parts ended
  std::vector<SharedLoop*> sharedLoops;  // with parts not yet taken
  OdUInt64 batchesInFlight = 0;
  OdUInt64 waitingRuns = 0;  // in nextWork's wait
  OdUInt64 batchSize = kMaxBatchSize;
  OdRcsVoxelBuild build;
};
