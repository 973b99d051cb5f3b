#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "ConverterProbe.h"
#include "KitInTempFolder.h"
#include "OdErrorTypes.h"
#include "StaticModules.h"
#include "ThreadPool.h"
#include "VoxelProcessing.h"

namespace {

// A voxel list over nodes the test owns; each node's numPoints is its list position.
class VoxelSet {
 public:
  // Each node's numPoints is its list position, so an order of largest first is the reverse of the
  // list order.
  explicit VoxelSet(std::size_t count) : m_builds(count) {
    for (std::size_t i = 0; i < count; ++i) {
      m_nodes.emplace_back(new OdRcsNodeOfMainOctree);
      m_nodes.back()->setNumPoints(i);
      m_nodes.back()->setLeaf(true);
      list.push_back(m_nodes.back().get());
    }
  }

  // Records the build of one voxel; raises for the voxel at failAt.
  void build(OdRcsNodeOfMainOctree* voxel) {
    // Recovers the voxel's list position from numPoints, as set in the constructor.
    const std::size_t index = static_cast<std::size_t>(voxel->numPoints());
    // Counted atomically because parallel builds run on pool threads. The order list and thread
    // set below are guarded by the mutex instead.
    m_builds[index].fetch_add(1);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_order.push_back(index);
      m_threads.insert(std::this_thread::get_id());
    }
    // The default failAt, the largest size_t, never matches a position, so no build fails.
    if (index == failAt) {
      // A kit error tests how OdError crosses threads; otherwise bad_alloc tests a foreign
      // exception type.
      if (failWithKitError) throw OdError_FileNotFound(OdString(L"/tmp/voxel-file-that-went-away"));
      throw std::bad_alloc();
    }
  }

  OdRcsVoxelBuild builder() {
    return [this](OdRcsNodeOfMainOctree* voxel) { build(voxel); };
  }

  int buildsOf(std::size_t index) const { return m_builds[index].load(); }
  std::size_t voxelsBuiltOnce() const {
    std::size_t count = 0;
    for (const auto& b : m_builds) count += b.load() == 1 ? 1 : 0;
    return count;
  }
  int mostBuildsOfOneVoxel() const {
    int most = 0;
    for (const auto& b : m_builds) most = std::max(most, b.load());
    return most;
  }
  const std::vector<std::size_t>& order() const { return m_order; }
  const std::set<std::thread::id>& threads() const { return m_threads; }

  OdRcsVoxelList list;
  std::size_t failAt = static_cast<std::size_t>(-1);
  bool failWithKitError = true;

 private:
  std::vector<std::unique_ptr<OdRcsNodeOfMainOctree>> m_nodes;
  std::vector<std::atomic<int>> m_builds;
  std::mutex m_mutex;
  std::vector<std::size_t> m_order;
  std::set<std::thread::id> m_threads;
};

class VoxelProcessing : public KitInTempFolder {
 protected:
  // Registers the static modules before the kit starts, so that "ThreadPool" can be loaded.
  void SetUp() override {
    odrxInitStaticModuleMap(staticModuleTable);
    KitInTempFolder::SetUp();
  }
  // Loads the ThreadPool module and queries it for the thread-pool service that the stage itself
  // uses.
  static OdRxThreadPoolServicePtr service() {
    return odrxClassQuery<OdRxThreadPoolService>(odrxDynamicLinker()->loadApp(L"ThreadPool").get());
  }
};

struct BatchCase {
  OdUInt64 voxels;
  OdUInt64 processors;
  OdUInt64 batch;
};

class VoxelBatchSize : public ::testing::TestWithParam<BatchCase> {};

TEST_P(VoxelBatchSize, divides_voxels_by_processors_capped_at_100_and_at_least_1) {
  const BatchCase& c = GetParam();
  EXPECT_EQ(odrcsVoxelBatchSize(c.voxels, c.processors), c.batch) << c.voxels << " voxels on " << c.processors;
}

// Rows: 250 / 8 = 31.25 gives 31. 799 / 8 = 99.875 gives 99. 5 / 8 and 0 / 8 round to 0 and are
// raised to 1. 1000 / 8 = 125 and 100000 / 1 are capped at 100.
INSTANTIATE_TEST_SUITE_P(Table, VoxelBatchSize,
                         ::testing::Values(BatchCase{1000, 8, 100}, BatchCase{250, 8, 31}, BatchCase{5, 8, 1},
                                           BatchCase{0, 8, 1}, BatchCase{799, 8, 99}, BatchCase{800, 8, 100},
                                           BatchCase{7, 1, 7}, BatchCase{100000, 1, 100},
                                           BatchCase{16, 8, 2}));

// Sorts by point count in descending order, and voxels of equal size keep their list order:
// 524286, then 900 at positions 1 and 5, then 5 at positions 0 and 2, then 1, then 0.
TEST(VoxelWorkOrder, hands_out_the_largest_first_and_equal_sizes_in_list_order) {
  const std::vector<OdUInt64> sizes = {5, 900, 5, 0, 524286, 900, 1};
  std::vector<std::unique_ptr<OdRcsNodeOfMainOctree>> nodes;
  OdRcsVoxelList list;
  for (const OdUInt64 size : sizes) {
    nodes.emplace_back(new OdRcsNodeOfMainOctree);
    nodes.back()->setNumPoints(size);
    list.push_back(nodes.back().get());
  }
  const OdRcsVoxelList order = odrcsVoxelWorkOrder(list);
  const std::vector<std::size_t> expected = {4, 1, 5, 0, 2, 6, 3};  // positions in the list
  ASSERT_EQ(order.size(), expected.size());
  auto it = order.begin();
  for (const std::size_t position : expected) EXPECT_EQ(*it++, nodes[position].get()) << position;
  // The voxel list itself, the order of the file, stays as it was.
  auto kept = list.begin();
  for (const auto& node : nodes) EXPECT_EQ(*kept++, node.get());
}

struct TakeCase {
  OdUInt64 batch, remaining, runs, taken;
};

class VoxelsToTake : public ::testing::TestWithParam<TakeCase> {};

TEST_P(VoxelsToTake, takes_the_batch_while_much_is_left_and_less_towards_the_end) {
  const TakeCase& c = GetParam();
  EXPECT_EQ(odrcsVoxelsToTake(c.batch, c.remaining, c.runs), c.taken)
      << c.remaining << " left for " << c.runs << " runs, batch " << c.batch;
}

// Every row matches the smaller of the batch and remaining / (2 × runs), but at least 1, with the
// whole batch when runs is 0. For example, 1599 / 16 = 99, 250 / 16 = 15, 15 / 16 gives 0 and is
// raised to 1, and 7 / 2 = 3.
INSTANTIATE_TEST_SUITE_P(Table, VoxelsToTake,
                         ::testing::Values(TakeCase{100, 6000, 8, 100}, TakeCase{100, 1600, 8, 100},
                                           TakeCase{100, 1599, 8, 99}, TakeCase{100, 160, 8, 10},
                                           TakeCase{31, 250, 8, 15}, TakeCase{100, 15, 8, 1}, TakeCase{1, 5, 8, 1},
                                           TakeCase{100, 0, 8, 1}, TakeCase{7, 7, 1, 3}, TakeCase{100, 500, 0, 100}));

struct InBatchCase {
  std::vector<OdUInt64> sizes;  // points of the voxels from the cursor on
  OdUInt64 wanted, taken;
};

class VoxelsInBatch : public ::testing::TestWithParam<InBatchCase> {};

// Counts how many voxels from the cursor go into one batch of at most wanted. In these rows a
// first voxel of 65536 or more points goes alone, and an empty range gives 0.
TEST_P(VoxelsInBatch, large_voxels_go_out_alone_and_small_ones_together) {
  const InBatchCase& c = GetParam();
  std::vector<std::unique_ptr<OdRcsNodeOfMainOctree>> nodes;
  OdRcsVoxelList list;
  for (const OdUInt64 size : c.sizes) {
    nodes.emplace_back(new OdRcsNodeOfMainOctree);
    nodes.back()->setNumPoints(size);
    list.push_back(nodes.back().get());
  }
  EXPECT_EQ(odrcsVoxelsInBatch(list.cbegin(), list.cend(), c.wanted), c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VoxelsInBatch,
    ::testing::Values(InBatchCase{{524286, 400000, 9}, 39, 1}, InBatchCase{{65536, 1}, 39, 1},
                      InBatchCase{{65535, 1, 1}, 39, 2}, InBatchCase{{30000, 30000, 30000, 30000}, 39, 3},
                      InBatchCase{{10, 10, 10, 10, 10}, 3, 3}, InBatchCase{{10, 10}, 39, 2},
                      InBatchCase{{}, 39, 0}, InBatchCase{{0, 0, 0}, 100, 3}));

// Voxels of the given sizes; every build notes the points of the builds running beside it.
class SizedVoxels {
 public:
  explicit SizedVoxels(const std::vector<OdUInt64>& sizes) : m_builds(sizes.size()) {
    for (const OdUInt64 size : sizes) {
      m_nodes.emplace_back(new OdRcsNodeOfMainOctree);
      m_nodes.back()->setNumPoints(size);
      list.push_back(m_nodes.back().get());
    }
  }
  OdRcsVoxelBuild builder() {
    return [this](OdRcsNodeOfMainOctree* voxel) {
      // fetch_add returns the total from before, so adding this voxel's points gives the total
      // running now.
      const OdUInt64 running = m_running.fetch_add(voxel->numPoints()) + voxel->numPoints();
      OdUInt64 most = m_most.load();
      // Raises m_most to running unless another thread has already stored a larger value. A failed
      // exchange reloads most, and the loop tries again.
      while (running > most && !m_most.compare_exchange_weak(most, running)) {
      }
      for (std::size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].get() == voxel) m_builds[i].fetch_add(1);
      // Sleeps in proportion to size so that large builds overlap long enough for any breach of
      // the budget to show.
      std::this_thread::sleep_for(std::chrono::microseconds(voxel->numPoints() / 1000));
      m_running.fetch_sub(voxel->numPoints());
    };
  }
  OdUInt64 mostPointsAtOnce() const { return m_most.load(); }
  bool eachBuiltOnce() const {
    for (const auto& b : m_builds)
      if (b.load() != 1) return false;
    return true;
  }

  OdRcsVoxelList list;

 private:
  std::vector<std::unique_ptr<OdRcsNodeOfMainOctree>> m_nodes;
  std::vector<std::atomic<int>> m_builds;
  std::atomic<OdUInt64> m_running{0};
  std::atomic<OdUInt64> m_most{0};
};

// For the default budget and for a 50-million-point scan's budget, each list must be built exactly
// once and never have more points building at once than the budget.
TEST_F(VoxelProcessing, parallel_builds_stay_within_the_points_in_flight) {
  const std::vector<std::vector<OdUInt64>> lists = {
      std::vector<OdUInt64>(24, 524286),                        // only the largest voxels
      {524286, 5, 400000, 524286, 7, 300000, 524286, 1, 1, 1},  // large and small mixed
      std::vector<OdUInt64>(300, 20000),                        // many middling ones
  };
  for (const OdUInt64 budget : {kVoxelPointsInFlight, odrcsVoxelPointsInFlight(50000000)}) {
    for (const std::vector<OdUInt64>& sizes : lists) {
      SizedVoxels voxels(sizes);
      odrcsProcessVoxelList(voxels.list, true, voxels.builder(), budget);
      EXPECT_TRUE(voxels.eachBuiltOnce()) << sizes.size() << " voxels, budget " << budget;
      EXPECT_LE(voxels.mostPointsAtOnce(), budget) << sizes.size() << " voxels, budget " << budget;
    }
  }
}

TEST(VoxelPointsInFlight, small_scans_keep_two_of_the_largest_voxels_and_large_ones_a_twelfth_of_their_points) {
  const struct {
    OdUInt64 scanPoints;
    OdUInt64 budget;
  } cases[] = {{0, kVoxelPointsInFlight},
               {5000000, kVoxelPointsInFlight},
               {12 * kVoxelPointsInFlight, kVoxelPointsInFlight},
               {50000000, 50000000 / 12},
               {OdUInt64(1) << 40, (OdUInt64(1) << 40) / 12}};
  // The rows pin the budget to kVoxelPointsInFlight for scans of up to 12 times that value, and to
  // a twelfth of the scan above it, for example 50000000 / 12.
  for (const auto& c : cases) EXPECT_EQ(odrcsVoxelPointsInFlight(c.scanPoints), c.budget) << c.scanPoints;
}

TEST_F(VoxelProcessing, sequential_mode_builds_in_list_order_on_the_calling_thread) {
  VoxelSet set(37);
  // Sequential mode runs every build on the caller's thread, in list order.
  odrcsProcessVoxelList(set.list, false, set.builder());
  std::vector<std::size_t> expected(37);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  EXPECT_EQ(set.order(), expected);
  ASSERT_EQ(set.threads().size(), 1u);
  EXPECT_EQ(*set.threads().begin(), std::this_thread::get_id());
}

TEST_F(VoxelProcessing, sequential_failure_leaves_the_later_voxels_unbuilt) {
  VoxelSet set(10);
  set.failAt = 4;
  // Voxel 4 raises, so builds 0..4 are recorded and 5..9 never start.
  EXPECT_THROW(odrcsProcessVoxelList(set.list, false, set.builder()), OdError_FileNotFound);
  EXPECT_EQ(set.order(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

class VoxelProcessingCounts : public VoxelProcessing, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(VoxelProcessingCounts, parallel_mode_builds_every_voxel_exactly_once) {
  VoxelSet set(GetParam());
  // Every voxel must be built exactly once, and none on the calling thread.
  odrcsProcessVoxelList(set.list, true, set.builder());
  EXPECT_EQ(set.voxelsBuiltOnce(), GetParam());
  EXPECT_LE(set.mostBuildsOfOneVoxel(), 1);
  EXPECT_EQ(set.threads().count(std::this_thread::get_id()), 0u) << "the pool had a free thread for each run";
}

// 0 covers an empty list; 4321 does not divide evenly into batches.
INSTANTIATE_TEST_SUITE_P(ListSizes, VoxelProcessingCounts, ::testing::Values(0, 1, 5, 250, 1000, 4321));

TEST_F(VoxelProcessing, both_modes_build_nothing_for_an_empty_list) {
  VoxelSet set(0);
  odrcsProcessVoxelList(set.list, false, set.builder());
  odrcsProcessVoxelList(set.list, true, set.builder());
  EXPECT_TRUE(set.order().empty());
}

TEST_F(VoxelProcessing, failure_on_a_pool_thread_reaches_the_caller_as_a_copy_after_the_other_runs) {
  VoxelSet set(1000);
  set.failAt = 517;
  const OdError_FileNotFound original(OdString(L"/tmp/voxel-file-that-went-away"));
  bool caught = false;
  try {
    // Voxel 517 fails on a pool thread. The caller must receive a plain OdError copy with the same
    // code and description.
    odrcsProcessVoxelList(set.list, true, set.builder());
  } catch (const OdError_FileNotFound&) {
    ADD_FAILURE() << "a pool thread's kit error arrives as a plain OdError copy";
  } catch (const OdError& e) {
    caught = true;
    EXPECT_EQ(e.code(), original.code());
    EXPECT_EQ(e.description(), original.description());
  }
  ASSERT_TRUE(caught);
  EXPECT_EQ(set.buildsOf(517), 1) << "a failed voxel is never retried";
  EXPECT_LE(set.mostBuildsOfOneVoxel(), 1);
  const std::size_t batch = odrcsVoxelBatchSize(1000, service()->numLogicalProcessors());
  // Only the failing run's rest of its batch stays unbuilt; the other runs empty the list.
  EXPECT_GE(set.voxelsBuiltOnce(), 1000 - batch + 1);
  // The recorded orders equal the builds that were counted once, so no build was still running
  // after the call returned.
  EXPECT_EQ(set.order().size(), set.voxelsBuiltOnce()) << "no build still running after the stage";
}

TEST_F(VoxelProcessing, other_exception_on_a_pool_thread_passes_as_it_was) {
  VoxelSet set(64);
  set.failAt = 3;
  set.failWithKitError = false;
  // A non-OdError exception from a pool thread keeps its own type.
  EXPECT_THROW(odrcsProcessVoxelList(set.list, true, set.builder()), std::bad_alloc);
}

// Keeps every pool thread busy, so the stage's postings run in the calling thread.
class PoolOccupier : public OdApcAtom {
 public:
  // Counts itself as started, wakes waiters, then blocks its pool thread until release_all.
  void run(OdApcParamType) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_started;
    m_changed.notify_all();
    // The wait releases the mutex, so other occupiers and waitForStarted can take it meanwhile.
    m_changed.wait(lock, [this] { return m_released; });
  }
  void runWithObject(OdRxObject*) override {}
  void waitForStarted(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_started >= count; });
  }
  void release_all() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_started = 0;
  bool m_released = false;
};

// Every pool thread held by a PoolOccupier for the guard's life.
class BusyPool {
 public:
  // Posts one occupier per logical processor and waits until all of them have started, so every
  // pool thread is blocked before the guarded test code runs. m_occupier is declared first, so it
  // exists before the queue posts it.
  explicit BusyPool(const OdRxThreadPoolServicePtr& pool)
      : m_occupier(OdRxObjectImpl<PoolOccupier>::createObject()), m_queue(pool->newMultiThreadQueue(0, 0, 0)) {
    const int n = static_cast<int>(pool->numLogicalProcessors());
    for (int i = 0; i < n; ++i) m_queue->post(m_occupier.get(), i);
    m_occupier->waitForStarted(n);
  }
  // Releases the occupiers and waits for the queue to drain, so the pool is free again after the
  // scope.
  ~BusyPool() {
    m_occupier->release_all();
    m_queue->wait();
  }

 private:
  OdSmartPtr<PoolOccupier> m_occupier;
  OdApcQueuePtr m_queue;
};

TEST_F(VoxelProcessing, failure_in_the_posting_thread_leaves_through_post_unchanged) {
  VoxelSet set(20);
  // numPoints 19 is the largest, so the posting thread takes this voxel first.
  set.failAt = 19;  // the largest voxel, handed out first
  {
    const BusyPool busy(service());
    // Runs while every pool thread is held, so the posting thread does the builds. Its
    // FileNotFound must come out with its own type.
    EXPECT_THROW(odrcsProcessVoxelList(set.list, true, set.builder()), OdError_FileNotFound);
  }

  // After voxel 19 fails, nothing else runs: not the rest of its batch, and not any later posting.
  EXPECT_EQ(set.order(), std::vector<std::size_t>{19}) << "the rest of the batch and the later postings never ran";
  ASSERT_EQ(set.threads().size(), 1u);
  EXPECT_EQ(*set.threads().begin(), std::this_thread::get_id());
}

TEST_F(VoxelProcessing, posting_thread_builds_everything_when_the_pool_is_busy) {
  VoxelSet set(333);
  {
    const BusyPool busy(service());
    odrcsProcessVoxelList(set.list, true, set.builder());
  }
  EXPECT_EQ(set.voxelsBuiltOnce(), 333u);
}

TEST_F(VoxelProcessing, parallel_mode_starts_the_largest_voxels_first) {
  // With every pool thread busy the posting thread builds all voxels, in hand-out order.
  VoxelSet set(250);
  {
    const BusyPool busy(service());
    // The pool is busy, so the posting thread builds every voxel in hand-out order.
    odrcsProcessVoxelList(set.list, true, set.builder());
  }
  std::vector<std::size_t> expected(250);
  // Largest first: positions 249 down to 0, because each voxel's size is its position.
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = expected.size() - 1 - i;
  EXPECT_EQ(set.order(), expected);
}

// Parts of one build's loop: each part's runs and the threads that ran parts.
class SharedParts {
 public:
  // One run counter per part.
  explicit SharedParts(std::size_t parts) : m_runs(parts) {}
  // Runs the loop; part 0 waits until another thread has run a part when wantHelp is set.
  void run(bool wantHelp, std::size_t failAt = static_cast<std::size_t>(-1)) {
    // Each part counts its run, records its thread under the mutex and wakes part 0's waiter.
    odrcsRunVoxelParts(m_runs.size(), [&](std::size_t k) {
      m_runs[k].fetch_add(1);
      std::unique_lock<std::mutex> lock(m_mutex);
      m_threads.insert(std::this_thread::get_id());
      m_changed.notify_all();
      // With wantHelp set, part 0 holds its thread until another thread has run a part. The wait
      // releases the mutex in the meantime.
      if (k == 0 && wantHelp) m_changed.wait(lock, [&] { return m_threads.size() > 1; });
      // The failing part raises only after recording itself, so its run still counts.
      if (k == failAt) throw OdError_FileNotFound(OdString(L"/tmp/part-that-failed"));
    });
  }
  bool eachRanOnce() const {
    for (const auto& r : m_runs)
      if (r.load() != 1) return false;
    return true;
  }
  std::size_t threadCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads.size();
  }

 private:
  std::vector<std::atomic<int>> m_runs;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::set<std::thread::id> m_threads;
};

// Two runs are needed: one to build and one with no voxel left to take.
TEST_F(VoxelProcessing, runs_without_a_voxel_to_take_run_parts_of_a_build_s_loop) {
  // Every machine this runs on has two processors at least; one run would have no other to share with.
  ASSERT_GE(service()->numLogicalProcessors(), 2u);
  // The one build's run takes part 0 first; it ends only once another run has run a part.
  SharedParts parts(64);
  VoxelSet set(1);
  // One voxel, whose build splits into 64 parts. Because part 0 waits for help, the test would
  // never end unless a run with no voxel takes parts of this loop.
  odrcsProcessVoxelList(set.list, true, [&](OdRcsNodeOfMainOctree*) { parts.run(true); });
  EXPECT_TRUE(parts.eachRanOnce());
  EXPECT_GT(parts.threadCount(), 1u);
}

TEST_F(VoxelProcessing, parts_outside_the_stage_run_in_turn_on_the_calling_thread) {
  SharedParts parts(10);
  // Outside the stage, every part runs one after another on the calling thread.
  parts.run(false);
  EXPECT_TRUE(parts.eachRanOnce());
  EXPECT_EQ(parts.threadCount(), 1u);
}

TEST_F(VoxelProcessing, a_failed_part_fails_its_build_once_every_part_has_ended) {
  SharedParts parts(40);
  VoxelSet set(30);
  // Voxel 29, the largest and the first handed out, runs 40 parts and part 17 fails. Every part
  // must still run once before the error reaches the caller.
  EXPECT_THROW(odrcsProcessVoxelList(set.list, true,
                                     [&](OdRcsNodeOfMainOctree* voxel) {
                                       set.build(voxel);
                                       if (voxel->numPoints() == 29) parts.run(false, 17);
                                     }),
               OdError);
  EXPECT_TRUE(parts.eachRanOnce());
  // The failed build's run leaves the rest of its batch; the other runs build all the others.
  const std::size_t batch = odrcsVoxelBatchSize(30, service()->numLogicalProcessors());
  // Only the rest of the failed voxel's batch can stay unbuilt.
  EXPECT_GE(set.voxelsBuiltOnce(), 30 - batch + 1);
}

TEST_F(VoxelProcessing, stage_leaves_the_thread_pool_loaded_and_unreferenced) {
  VoxelSet set(3);
  odrcsProcessVoxelList(set.list, true, set.builder());
  const OdRxModulePtr module = odrxDynamicLinker()->getModule(L"ThreadPool");
  ASSERT_FALSE(module.isNull());
  // After the stage, only the linker's reference and this test's reference to the module remain.
  EXPECT_EQ(module->numRefs(), 2) << "the linker's and this test's references only";
}

// A module that loads under the name "ThreadPool" but provides no thread-pool service.
class NotAThreadPool : public OdRxModule {
  ODRX_DECLARE_MEMBERS(NotAThreadPool);
  void initApp() override {}
  void uninitApp() override {}
};
ODRX_DEFINE_MEMBERS(NotAThreadPool, OdRxModule)

const OdRxStaticModuleEntry kWrongTable[] = {
    {L"ThreadPool", &OdRxStaticModule<NotAThreadPool>::createModule},
    {L"", nullptr},
};
// A table with no modules, so loading "ThreadPool" finds nothing.
const OdRxStaticModuleEntry kNoPoolTable[] = {{L"", nullptr}};

class VoxelProcessingWithoutPool : public KitInTempFolder, public ::testing::WithParamInterface<bool> {
 protected:
  // A parameter of true installs the wrong module, and false installs no module.
  void SetUp() override {
    odrxInitStaticModuleMap(GetParam() ? kWrongTable : kNoPoolTable);
    KitInTempFolder::SetUp();
  }
  void TearDown() override {
    // The full static table is restored only after the kit has shut down.
    KitInTempFolder::TearDown();
    odrxInitStaticModuleMap(staticModuleTable);
  }
};

TEST_P(VoxelProcessingWithoutPool, parallel_mode_fails_before_any_build_and_sequential_mode_needs_no_pool) {
  VoxelSet set(4);
  if (GetParam()) {
    try {
      // The module loads but is of the wrong class. The error must name both the class found and
      // the class wanted.
      odrcsProcessVoxelList(set.list, true, set.builder());
      ADD_FAILURE() << "a module that is no thread pool";
    } catch (const OdError_NotThatKindOfClass& e) {
      EXPECT_EQ(e.objectClass(), NotAThreadPool::desc());
      EXPECT_EQ(e.wantedClass(), OdRxThreadPoolService::desc());
    }
  } else {
    // With no module at all, parallel mode raises FileNotFound.
    EXPECT_THROW(odrcsProcessVoxelList(set.list, true, set.builder()), OdError_FileNotFound);
  }
  // In both cases parallel mode fails before any build starts.
  EXPECT_TRUE(set.order().empty());
  // Sequential mode never asks for the pool, so it builds all four voxels.
  odrcsProcessVoxelList(set.list, false, set.builder());
  EXPECT_EQ(set.voxelsBuiltOnce(), 4u);
}

INSTANTIATE_TEST_SUITE_P(WrongOrMissingModule, VoxelProcessingWithoutPool, ::testing::Bool());

// A cloud of a few thousand points spread over many voxels.
class ScatteredSource : public OdPointCloudDataSource {
 public:
  OdUInt64 pointCount() override { return kPoints; }
  OdInt32 unitsCode() override { return kRcsUnitsMetre; }
  OdSourcePointIteratorPtr newIterator() override { return OdSourcePointIteratorPtr(new Iterator); }

  static constexpr OdUInt64 kPoints = 6000;

 private:
  class Iterator : public OdSourcePointIterator {
   public:
    void rewind() override { m_next = 0; }
    bool done() override { return m_next >= kPoints; }
    // Derives each point from its index with fmod, so every pass gives the same cloud, spread over
    // 40 × 30 × 5 m.
    bool nextPoint(OdRcsSourcePoint& point) override {
      if (done()) return false;
      const double t = static_cast<double>(m_next++);
      point.x = std::fmod(t * 0.37, 40.0);
      point.y = std::fmod(t * 0.61, 30.0);
      point.z = std::fmod(t * 0.05, 5.0);
      point.intensity = static_cast<float>(m_next % 100);
      return true;
    }

   private:
    OdUInt64 m_next = 0;
  };
};

class ConverterVoxelStage : public VoxelProcessing, public ::testing::WithParamInterface<bool> {
 protected:
  // With nothing held in memory, every voxel is written to a file. readDataSource must run before
  // buildOctree, which splits the points into voxels.
  void prepare() {
    OdRcsWriteSettingsPtr settings(new OdRcsWriteSettings);
    converter.reset(new OdPointCloudConverterImpl(OdPointCloudDataSourcePtr(new ScatteredSource), settings));
    OdRcsConverterProbe::holdNothingInMemory(*converter);
    converter->readDataSource();
    converter->buildOctree();
  }
  const OdRcsVoxelList& voxels() const { return OdRcsConverterProbe::voxels(*converter); }

  std::unique_ptr<OdPointCloudConverterImpl> converter;
};

TEST_P(ConverterVoxelStage, builds_every_voxel_into_its_data_file) {
  prepare();
  ASSERT_GT(voxels().size(), 20u);
  std::vector<OdString> before;
  for (const OdRcsNodeOfMainOctree* voxel : voxels()) before.push_back(voxel->filePath());
  // Each voxel's build must delete its voxel file, give the voxel a new data file with 32 level
  // counts, and leave one temporary file per voxel.
  converter->processVoxels(GetParam());
  std::size_t index = 0;
  for (const OdRcsNodeOfMainOctree* voxel : voxels()) {
    EXPECT_FALSE(exists(before[index])) << "the voxel file goes with its build";
    EXPECT_NE(voxel->filePath(), before[index]);
    ASSERT_TRUE(exists(voxel->filePath()));
    EXPECT_EQ(voxel->leafCounts().size(), 32u);
    ++index;
  }
  EXPECT_EQ(tempFiles().size(), voxels().size()) << "only the data files remain";
}

TEST_P(ConverterVoxelStage, failed_build_reaches_the_caller_and_no_voxel_is_built_twice) {
  prepare();
  const std::size_t count = voxels().size();
  const OdString lost = (*std::next(voxels().begin(), static_cast<std::ptrdiff_t>(count / 2)))->filePath();
  // Deletes the file of the voxel at position count / 2, so its build raises FileNotFound with
  // that path.
  std::filesystem::remove(lost.toUtf8());
  const OdError_FileNotFound expected(lost);
  try {
    converter->processVoxels(GetParam());
    ADD_FAILURE() << "a voxel without its file cannot be built";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), expected.code());
    EXPECT_EQ(e.description(), expected.description());
  }
  std::size_t built = 0;
  for (const OdRcsNodeOfMainOctree* voxel : voxels()) built += voxel->leafCounts().size() == 32u ? 1 : 0;
  if (GetParam()) {
    EXPECT_GE(built, count - odrcsVoxelBatchSize(count, service()->numLogicalProcessors()));
  } else {
    // Sequential mode stops at the missing file, so only the count / 2 voxels before it are built.
    EXPECT_EQ(built, count / 2) << "one by one in list order up to the failing voxel";
  }
  // Only the deleted file is missing: built voxels have their data files, and unbuilt voxels keep
  // their voxel files.
  EXPECT_EQ(tempFiles().size(), count - 1) << "data files of built voxels, voxel files of the others";
}

INSTANTIATE_TEST_SUITE_P(SequentialAndParallel, ConverterVoxelStage, ::testing::Bool());

}  // namespace
