// Small voxels past the records memory holds share a few files instead of a file each. A run must
// leave what a file per voxel leaves: the same records in every voxel after the distribution and
// the splits, the same built voxels and the same scan; and it makes a few files, not a file a voxel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ConverterProbe.h"
#include "FileSizeLimit.h"
#include "OdErrorTypes.h"
#include "RcsReader.h"
#include "ScanComparison.h"
#include "SharedVoxelFiles.h"
#include "StaticModules.h"
#include "TempFileRegistry.h"
#include "TempPointFiles.h"
#include "VoxelFixture.h"
#include "VoxelProcessing.h"

namespace {

using Probe = OdRcsConverterProbe;
using Points = std::vector<OdRcsWorkPoint>;

constexpr double kSide = 2.25;  // the voxel side of a scan of extents +-100

// Point m of the voxel whose cube starts at (i, j, k) * kSide, scans of extents +-100 centring on
// the origin: on a lattice 1 cm or more apart inside the cube, so that every point is kept.
OdRcsWorkPoint inVoxel(int i, int j, int k, int m) {
  OdRcsWorkPoint p;
  p.x = i * kSide + 0.1 + 0.0127 * (m % 150);
  p.y = j * kSide + 0.1 + 0.0131 * (m / 150 % 150);
  p.z = k * kSide + 0.1 + 0.0093 * (m / 22500);
  p.color = 0xFF000000u | static_cast<OdUInt32>(m * 2654435761u >> 8);
  p.intensity = static_cast<float>((m * 7 + i * 3 + j) % 250);
  return p;
}

// The far corners that fix the extents at +-100.
void pinCorners(std::vector<Points>& files) {
  files.front().push_back(workPoint(-100, -100, -100, 0xFF102030u, 0.0f));
  files.back().push_back(workPoint(100, 100, 100, 0xFF102030u, 255.0f));
}

struct Scene {
  std::string name;
  std::function<std::vector<Points>()> files;
  OdUInt64 heldBudget;  // records all voxels may hold in memory
};
void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

// Voxels of 1, 2, 512 and 513 points, each one's points spread over three files: the budget runs
// out part-way, so that voxels of each size are held, shared and moved from memory or from the
// shared files to a file of their own (513 points) or to the shared files (held ones).
std::vector<Points> voxelsAcrossTheLimit() {
  std::vector<Points> files(3);
  pinCorners(files);
  const int sizes[4] = {1, 2, 512, 513};
  for (int m = 0; m < 513; ++m)
    for (int v = 0; v < 96; ++v)
      if (m < sizes[v % 4]) files[(m + v) % 3].push_back(inVoxel(v % 24 - 12, v / 24 - 2, 3, m));
  return files;
}

// Voxels of 40 points fill the budget; then one voxel takes 3 points, in the shared files, and in
// the next file 524,325 more, which take it to a file of its own and past the split limit: its
// octants but one get a few points each, so that the split's small voxels are shared too.
std::vector<Points> smallVoxelOutgrowsTheSplitLimit() {
  std::vector<Points> files(2);
  pinCorners(files);
  for (int v = 0; v < 40; ++v)
    for (int m = 0; m < 40; ++m) files[0].push_back(inVoxel(v % 20 - 10, v / 20 - 5, -2, m));
  for (int m = 0; m < 3; ++m) files[0].push_back(inVoxel(4, 4, 4, m));
  // On 4,096 places, each taken many times: the builds thin them fast.
  for (int m = 0; m < 524290; ++m) files[1].push_back(inVoxel(4, 4, 4, m % 4096));
  for (int octant = 1; octant < 8; ++octant)
    for (int m = 0; m < 5; ++m) {
      OdRcsWorkPoint p = inVoxel(4, 4, 4, m);
      p.x += (octant & 1) ? 1.2 : 0.0;
      p.y += (octant & 2) ? 1.2 : 0.0;
      p.z += (octant & 4) ? 1.2 : 0.5;
      files[1].push_back(p);
    }
  return files;
}

// Voxels of 150 points held, which take 150 more in the next file, when the budget holds only some
// of them; one overfull voxel, split; then 7,000 voxels of one point, all past the budget.
std::vector<Points> heldThenFlushed() {
  std::vector<Points> files(2);
  pinCorners(files);
  for (int file = 0; file < 2; ++file)
    for (int v = 0; v < 50; ++v)
      for (int m = 0; m < 150; ++m) files[file].push_back(inVoxel(v % 25 - 12, v / 25 - 8, 0, file * 150 + m));
  for (int m = 0; m < 524300; ++m) {
    OdRcsWorkPoint p = inVoxel(-6, -6, -6, m % 4096);
    p.z += 0.25 * (m % 8);  // in the upper octants too
    files[1].push_back(p);
  }
  for (int v = 0; v < 7000; ++v) files[1].push_back(inVoxel(v % 80 - 40, v / 80 % 40 - 20, 10 + v / 3200, 0));
  return files;
}

class SharedFilesTest : public VoxelInTempFolder {
 protected:
  void SetUp() override {
    odrxInitStaticModuleMap(staticModuleTable);  // the parallel voxel stage loads the thread pool by name
    VoxelInTempFolder::SetUp();
  }

  static std::unique_ptr<OdPointCloudConverterImpl> converterOver(const std::vector<Points>& files) {
    return odrcsConverterOverIntake(files, OdRcsWriteSettingsPtr(new OdRcsWriteSettings));
  }

  static std::vector<const OdRcsNodeOfMainOctree*> voxelsOf(const OdPointCloudConverterImpl& converter) {
    return std::vector<const OdRcsNodeOfMainOctree*>(Probe::voxels(converter).begin(), Probe::voxels(converter).end());
  }

  // The packed records of a built voxel, in no particular order: each build shuffles afresh.
  static std::vector<std::string> storedSet(const OdRcsNodeOfMainOctree& voxel) {
    std::vector<std::string> raw;
    for (const StoredPoint& p : readStoredPoints(voxel)) raw.push_back(p.raw);
    std::sort(raw.begin(), raw.end());
    return raw;
  }

  OdString outputPath(const char* name) const { return OdString(folder() + "/" + name, CP_UTF_8); }
};

class SharedFiles : public SharedFilesTest, public ::testing::WithParamInterface<std::tuple<Scene, bool>> {};

TEST_P(SharedFiles, leave_the_records_voxels_and_scan_of_a_file_per_voxel) {
  const Scene& scene = std::get<0>(GetParam());
  const bool parallel = std::get<1>(GetParam());
  const std::vector<Points> files = scene.files();
  const std::unique_ptr<OdPointCloudConverterImpl> shared = converterOver(files);
  const std::unique_ptr<OdPointCloudConverterImpl> plain = converterOver(files);
  Probe::setHeldBudget(*shared, scene.heldBudget);
  Probe::holdNothingInMemory(*plain);

  shared->buildOctree();
  plain->buildOctree();
  const std::vector<const OdRcsNodeOfMainOctree*> a = voxelsOf(*shared);
  const std::vector<const OdRcsNodeOfMainOctree*> b = voxelsOf(*plain);
  ASSERT_EQ(a.size(), b.size());
  std::size_t held = 0, inShared = 0, own = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i]->box(), b[i]->box()) << "voxel " << i;
    EXPECT_EQ(a[i]->numPoints(), b[i]->numPoints()) << "voxel " << i;
    // Same records in the same order, byte for byte, wherever each voxel keeps them.
    EXPECT_TRUE(recordBytesOf(*a[i]) == recordBytesOf(*b[i])) << "voxel " << i;
    held += a[i]->recordsHeld() ? 1 : 0;
    inShared += a[i]->recordsShared() ? 1 : 0;
    own += !a[i]->recordsHeld() && !a[i]->recordsShared() ? 1 : 0;
  }
  EXPECT_GT(held, 0u);
  EXPECT_GT(inShared, 0u);
  EXPECT_GT(own, 0u);

  shared->processVoxels(parallel);
  plain->processVoxels(parallel);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->numPoints(), b[i]->numPoints()) << "voxel " << i;
    EXPECT_EQ(a[i]->levels(), b[i]->levels()) << "voxel " << i;
    EXPECT_EQ(a[i]->innerNodeCounts(), b[i]->innerNodeCounts()) << "voxel " << i;
    EXPECT_EQ(a[i]->leafCounts(), b[i]->leafCounts()) << "voxel " << i;
    EXPECT_TRUE(zeroWordsLead(*a[i])) << "voxel " << i;
    EXPECT_EQ(storedSet(*a[i]), storedSet(*b[i])) << "voxel " << i;
  }

  shared->writeScanDatabase(outputPath("shared.rcs"));
  plain->writeScanDatabase(outputPath("plain.rcs"));
  rcsread::RcsReader first(folder() + "/shared.rcs");
  rcsread::RcsReader second(folder() + "/plain.rcs");
  EXPECT_EQ(rcsread::compareScans(first, second), std::vector<std::string>());
  EXPECT_EQ(tempFiles(), (std::vector<std::string>{"plain.rcs", "shared.rcs"})) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    AcrossTheBudget, SharedFiles,
    ::testing::Combine(::testing::Values(Scene{"voxels_of_1_2_512_513_points", voxelsAcrossTheLimit, 10000},
                                         Scene{"small_voxel_outgrows_the_split_limit", smallVoxelOutgrowsTheSplitLimit, 1000},
                                         Scene{"held_then_flushed", heldThenFlushed, 12000}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Scene, bool>>& info) {
      return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_on_all_threads" : "_on_one_thread");
    });

// 6,000 voxels of one point, none of them held.
std::vector<Points> tinyVoxels() {
  std::vector<Points> files(2);
  pinCorners(files);
  for (int v = 0; v < 6000; ++v) files[v % 2].push_back(inVoxel(v % 80 - 40, v / 80 % 40 - 20, v / 3200, 0));
  return files;
}

TEST_F(SharedFilesTest, many_tiny_voxels_make_a_few_temporary_files) {
  const std::unique_ptr<OdPointCloudConverterImpl> converter = converterOver(tinyVoxels());
  Probe::setHeldBudget(*converter, 0);
  converter->buildOctree();
  for (const OdRcsNodeOfMainOctree* voxel : voxelsOf(*converter)) ASSERT_TRUE(voxel->recordsShared());
  EXPECT_EQ(tempFiles().size(), 1u) << "the shared records";

  converter->processVoxels(true);
  EXPECT_GE(tempFiles().size(), 1u);
  EXPECT_LE(tempFiles().size(), std::thread::hardware_concurrency() + 1) << "a data file per building thread";
  for (const OdRcsNodeOfMainOctree* voxel : voxelsOf(*converter)) ASSERT_TRUE(voxel->dataShared());

  converter->writeScanDatabase(outputPath("out.rcs"));
  EXPECT_EQ(tempFiles(), std::vector<std::string>{"out.rcs"});
}

TEST_F(SharedFilesTest, shared_records_that_cannot_be_written_fail_the_distribution) {
  const std::unique_ptr<OdPointCloudConverterImpl> converter = converterOver(tinyVoxels());
  Probe::setHeldBudget(*converter, 0);
  EXPECT_EQ(FileSizeLimit::codeRaisedUnder(1000, [&] { converter->buildOctree(); }), eFileWriteError);
}

TEST_F(SharedFilesTest, shared_data_that_cannot_be_written_fails_the_voxel_stage) {
  const std::unique_ptr<OdPointCloudConverterImpl> converter = converterOver(tinyVoxels());
  Probe::setHeldBudget(*converter, 0);
  converter->buildOctree();
  EXPECT_EQ(FileSizeLimit::codeRaisedUnder(1000, [&] { converter->processVoxels(true); }), eFileWriteError);
}

// A run that fails with the shared files made leaves none of them: they are listed with the run's
// other temporary files, on whichever thread made them, and go when its scope ends.
TEST_F(SharedFilesTest, a_failed_run_leaves_none_of_the_shared_files) {
  {
    const OdTempFileScope run;
    const std::unique_ptr<OdPointCloudConverterImpl> converter = converterOver(tinyVoxels());
    Probe::setHeldBudget(*converter, 0);
    converter->buildOctree();
    EXPECT_EQ(FileSizeLimit::codeRaisedUnder(1000, [&] { converter->processVoxels(true); }), eFileWriteError);
    EXPECT_FALSE(tempFiles().empty());
  }
  EXPECT_EQ(tempFiles(), std::vector<std::string>{}) << "the records, the data files and the intake files";
  {
    const OdTempFileScope run;
    const std::unique_ptr<OdPointCloudConverterImpl> converter = converterOver(tinyVoxels());
    Probe::setHeldBudget(*converter, 0);
    converter->buildOctree();
    converter->processVoxels(true);
    ASSERT_GE(tempFiles().size(), 1u) << "the data files, once the builds are done";
  }
  EXPECT_EQ(tempFiles(), std::vector<std::string>{}) << "a run that fails writing the scan";
}

// The parallel stage hands the voxels in the shared files out last, in list order: each thread
// then appends their data in the order the RCS file reads it.
TEST_F(SharedFilesTest, work_order_hands_shared_voxels_out_last_in_list_order) {
  OdRcsSharedVoxelFiles files;
  const std::vector<OdUInt64> sizes = {5, 900, 3, 0, 524286, 2, 1};
  const std::vector<bool> isShared = {false, false, true, false, false, true, true};
  std::vector<std::unique_ptr<OdRcsNodeOfMainOctree>> nodes;
  OdRcsVoxelList list;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    nodes.emplace_back(new OdRcsNodeOfMainOctree);
    nodes.back()->setNumPoints(sizes[i]);
    if (isShared[i]) {
      const Points points(sizes[i], inVoxel(0, 0, 0, 0));
      std::vector<OdUInt8> bytes(points.size() * kRcsWorkPointSize);
      odrcsEncodeWorkPoints(points.data(), points.size(), bytes.data());
      const OdUInt64 first = files.reserveRecords(points.size());
      files.writeRecords(first, bytes.data(), points.size());
      nodes.back()->recordsSharedAt(files, first, static_cast<OdUInt32>(points.size()));
    }
    list.push_back(nodes.back().get());
  }
  const OdRcsVoxelList order = odrcsVoxelWorkOrder(list);
  const std::vector<std::size_t> expected = {4, 1, 0, 3, 2, 5, 6};  // positions in the list
  ASSERT_EQ(order.size(), expected.size());
  auto it = order.begin();
  for (const std::size_t position : expected) EXPECT_EQ(*it++, nodes[position].get()) << position;
}

class SharedVoxelFilesTest : public VoxelInTempFolder {};

// Threads write the places handed out to them and read back the others' at once.
TEST_F(SharedVoxelFilesTest, records_written_by_threads_at_their_places_read_back_from_any_thread) {
  OdRcsSharedVoxelFiles files;
  constexpr int kThreads = 6;
  constexpr OdUInt32 kRuns = 200;
  std::vector<OdRcsRecordRun> runs;
  for (OdUInt32 r = 0; r < kThreads * kRuns; ++r) {
    const OdUInt32 count = 1 + r % 7;
    runs.push_back(OdRcsRecordRun{files.reserveRecords(count), count});
  }
  const auto pointOf = [](OdUInt32 run, OdUInt32 m) { return inVoxel(static_cast<int>(run % 40), 0, 0, static_cast<int>(m)); };
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      try {
        for (OdUInt32 r = t; r < runs.size(); r += kThreads) {
          Points points;
          for (OdUInt32 m = 0; m < runs[r].count; ++m) points.push_back(pointOf(r, m));
          std::vector<OdUInt8> bytes(points.size() * kRcsWorkPointSize);
          odrcsEncodeWorkPoints(points.data(), points.size(), bytes.data());
          files.writeRecords(runs[r].first, bytes.data(), points.size());
        }
      } catch (...) {
        ++failures;
      }
    });
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      try {
        for (OdUInt32 r = (t + 1) % kThreads; r < runs.size(); r += kThreads) {
          Points back(runs[r].count);
          files.readRecords(runs[r], back.data());
          for (OdUInt32 m = 0; m < runs[r].count; ++m) {
            const OdRcsWorkPoint expected = pointOf(r, m);
            if (std::memcmp(&back[m], &expected, sizeof expected) != 0) ++failures;
          }
        }
      } catch (...) {
        ++failures;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(tempFiles().size(), 1u);
  files.removeRecords();
  EXPECT_TRUE(tempFiles().empty());
}

TEST_F(SharedVoxelFilesTest, reading_past_the_written_records_raises_end_of_file) {
  OdRcsSharedVoxelFiles files;
  const Points points(3, inVoxel(0, 0, 0, 0));
  std::vector<OdUInt8> bytes(3 * kRcsWorkPointSize);
  odrcsEncodeWorkPoints(points.data(), 3, bytes.data());
  const OdUInt64 first = files.reserveRecords(3);
  files.writeRecords(first, bytes.data(), 3);
  Points back(4);
  try {
    files.readRecords(OdRcsRecordRun{first, 4}, back.data());
    FAIL() << "no error";
  } catch (const OdError& error) {
    EXPECT_EQ(error.code(), eEndOfFile);
  }
}

// Data appended by several threads reads back whole in any order: in the order of appending, in
// reverse, and at random, across the blocks each thread writes out.
TEST_F(SharedVoxelFilesTest, data_appended_by_threads_reads_back_in_any_order) {
  OdRcsSharedVoxelFiles files;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 3000;
  const auto bytesOf = [](int item) {
    std::string bytes(20 + item % 300, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(item * 31 + i);
    return bytes;
  };
  std::vector<OdRcsDataPlace> places(kThreads * kPerThread);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const int item = t * kPerThread + i;
        const std::string bytes = bytesOf(item);
        places[item] = files.appendData(reinterpret_cast<const OdUInt8*>(bytes.data()), bytes.size());
      }
    });
  for (std::thread& thread : threads) thread.join();
  files.finishData();
  EXPECT_EQ(files.dataFileCount(), static_cast<std::size_t>(kThreads));

  std::vector<int> order(places.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<std::vector<int>> orders = {order, std::vector<int>(order.rbegin(), order.rend()), order};
  std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(3));
  for (const std::vector<int>& reading : orders) {
    int wrong = 0;
    for (const int item : reading) {
      std::string back(places[item].bytes, '\0');
      files.readData(places[item], reinterpret_cast<OdUInt8*>(&back[0]));
      wrong += back == bytesOf(item) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(tempFiles().size(), static_cast<std::size_t>(kThreads));
  files.removeData();
  EXPECT_TRUE(tempFiles().empty());
}

}  // namespace
