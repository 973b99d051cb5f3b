// The distribution places a whole intake file at once, on every thread, and an overfull voxel is
// split to its final voxels at once. They must leave exactly what the plain rules leave: every
// point read, given its intensity byte, centred and sent down the tree one by one
// (insertPlainly), every voxel that received points flushed after each file, and then split
// passes until no voxel is overfull (splitPlainly). The plain rules live here as the reference;
// the descent and the octant test are the writer's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ConverterProbe.h"
#include "FileSizeLimit.h"
#include "KitInTempFolder.h"
#include "OdErrorTypes.h"
#include "TempPointFiles.h"

namespace {

using Probe = OdRcsConverterProbe;
using Points = std::vector<OdRcsWorkPoint>;

// Intake files as the spill leaves them, and the intensity window of the write settings.
struct Scene {
  std::string name;
  std::function<std::vector<Points>()> files;
  float minPercent = 0.0f;
  float maxPercent = 100.0f;
  OdUInt32 voxelDepth = 0;  // the depth of the scan's voxels, when the scene is about it
  enum Storage { kAnywhere, kAllInMemory, kMemoryAndFiles } storage = kAnywhere;  // where the fast path keeps records
  OdUInt64 heldBudget = OdPointCloudConverterImpl::kHeldBudget;  // records all voxels may hold in memory
  OdUInt32 deepestVoxel = 0;  // the depth the splits reach, when the scene is about them
};
void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

OdRcsWorkPoint at(double x, double y, double z, float intensity = 100.0f, OdUInt32 color = 0xFF102030u) {
  return workPoint(x, y, z, color, intensity);
}

// One point: every node on its way down counts it, and its voxel buffers it.
void insertPlainly(OdPointCloudConverterImpl& converter, const OdRcsWorkPoint& point) {
  if (!Probe::withinIntensityWindow(converter, point)) return;
  OdRcsNodeOfMainOctree* const voxel = Probe::findOrCreateVoxel(converter, point);
  for (OdRcsOctreeNode* node = voxel; node != nullptr; node = node->parent())
    static_cast<OdRcsNodeOfMainOctree*>(node)->countPoint(point);
  voxel->bufferPoint(point);
}

// The plain rule, one point at a time.
void distributePlainly(OdPointCloudConverterImpl& converter) {
  const OdGePoint3d centre = Probe::centre(converter);
  for (const OdString& path : Probe::intakeFiles(converter)) {
    for (OdRcsWorkPoint point : readIntakeFile(path).points) {
      point.color = (point.color & 0xFFFFFFu) |
                    static_cast<OdUInt32>(Probe::intensityByte(converter, point.intensity)) << 24;
      point.x -= centre.x;
      point.y -= centre.y;
      point.z -= centre.z;
      insertPlainly(converter, point);
    }
    OdStreamBufPtr deletion = odrcsOpenForDeletion(path);
    for (OdRcsNodeOfMainOctree* voxel : Probe::voxels(converter))
      if (voxel->bufferedPoints() > 0) voxel->flushPoints();
    deletion.release();
  }
}

// Pass after pass, every voxel of kSplitThreshold records or more sends its records one by one,
// in file order, to its octants, which join the end of the voxel list as the records first
// reach them; from depth 8 on, the only child of a split has its near-duplicates merged.
void splitPlainly(OdPointCloudConverterImpl& converter) {
  OdRcsVoxelList& voxels = Probe::voxelList(converter);
  for (;;) {
    std::vector<OdRcsNodeOfMainOctree*> overfull;
    for (OdRcsNodeOfMainOctree* voxel : voxels)
      if (voxel->numPoints() >= OdPointCloudConverterImpl::kSplitThreshold) overfull.push_back(voxel);
    if (overfull.empty()) return;
    for (OdRcsNodeOfMainOctree* voxel : overfull) {
      voxel->setLeaf(false);
      std::vector<OdRcsNodeOfMainOctree*> used;
      for (const OdRcsWorkPoint& point : readVoxelFile(voxel->filePath())) {
        OdGeExtents3d cube;
        const OdUInt8 octant = OdRcsOctreeNode::childOctant(voxel->box(), point.x, point.y, point.z, cube);
        auto* child = static_cast<OdRcsNodeOfMainOctree*>(voxel->child(octant));
        if (child == nullptr) {
          child = voxel->addChild(octant, cube);
          child->setLeaf(true);
          voxels.push_back(child);
          used.push_back(child);
        }
        child->countPoint(point);
        child->bufferPoint(point);
      }
      for (OdRcsNodeOfMainOctree* child : used) child->flushPoints();
      if (voxel->depth() >= 8 && used.size() == 1) Probe::mergeNearDuplicates(converter, used.front());
      odrcsDeleteTempFile(voxel->filePath());
      voxels.remove(voxel);
    }
  }
}

// The octants from the root down to node, as text.
std::string pathOf(const OdRcsOctreeNode* node) {
  std::string path;
  for (; node->parent() != nullptr; node = node->parent())
    for (int octant = 0; octant < 8; ++octant)
      if (node->parent()->child(static_cast<OdUInt8>(octant)) == node) path.insert(path.begin(), char('0' + octant));
  return path;
}

class DistributionEquivalence : public KitInTempFolder, public ::testing::WithParamInterface<Scene> {
 protected:
  static std::unique_ptr<OdPointCloudConverterImpl> converterOver(const std::vector<Points>& files, const Scene& scene) {
    OdRcsWriteSettingsPtr settings(new OdRcsWriteSettings);
    settings->minIntensityPercent = scene.minPercent;
    settings->maxIntensityPercent = scene.maxPercent;
    return odrcsConverterOverIntake(files, settings);
  }

  void expectSameTree(const OdRcsNodeOfMainOctree& a, const OdRcsNodeOfMainOctree& b) {
    const std::string where = "node " + pathOf(&a);
    ASSERT_EQ(a.depth(), b.depth()) << where;
    ASSERT_EQ(a.isLeaf(), b.isLeaf()) << where;
    EXPECT_EQ(a.box(), b.box()) << where;
    EXPECT_EQ(a.pointBox(), b.pointBox()) << where;
    EXPECT_EQ(a.numPoints(), b.numPoints()) << where;
    for (OdUInt8 octant = 0; octant < 8; ++octant) {
      const auto* childA = static_cast<const OdRcsNodeOfMainOctree*>(a.child(octant));
      const auto* childB = static_cast<const OdRcsNodeOfMainOctree*>(b.child(octant));
      ASSERT_EQ(childA == nullptr, childB == nullptr) << where << " octant " << int(octant);
      if (childA != nullptr) expectSameTree(*childA, *childB);
    }
  }

  void expectSameVoxels(const OdPointCloudConverterImpl& a, const OdPointCloudConverterImpl& b) {
    const std::vector<const OdRcsNodeOfMainOctree*> listA(Probe::voxels(a).begin(), Probe::voxels(a).end());
    const std::vector<const OdRcsNodeOfMainOctree*> listB(Probe::voxels(b).begin(), Probe::voxels(b).end());
    ASSERT_EQ(listA.size(), listB.size());
    for (std::size_t i = 0; i < listA.size(); ++i) {
      ASSERT_EQ(pathOf(listA[i]), pathOf(listB[i])) << "voxel " << i;
      EXPECT_EQ(listA[i]->bufferedPoints(), 0u);
      // Same records in the same order, byte for byte, wherever each voxel keeps them.
      EXPECT_TRUE(recordBytesOf(*listA[i]) == recordBytesOf(*listB[i])) << "voxel " << i;
    }
  }
};

TEST_P(DistributionEquivalence, leaves_the_tree_voxel_list_and_voxel_files_of_the_plain_rule) {
  const Scene& scene = GetParam();
  const std::vector<Points> files = scene.files();
  const std::unique_ptr<OdPointCloudConverterImpl> fast = converterOver(files, scene);
  const std::unique_ptr<OdPointCloudConverterImpl> plain = converterOver(files, scene);
  Probe::holdNothingInMemory(*plain);
  Probe::setHeldBudget(*fast, scene.heldBudget);

  fast->buildOctree();
  plain->createRootCube();
  distributePlainly(*plain);
  splitPlainly(*plain);

  EXPECT_EQ(Probe::leafSize(*fast), Probe::leafSize(*plain));
  expectSameTree(*Probe::root(*fast), *Probe::root(*plain));
  expectSameVoxels(*fast, *plain);
  if (scene.voxelDepth != 0) {
    EXPECT_EQ(Probe::voxels(*fast).front()->depth(), scene.voxelDepth);
  }
  if (scene.deepestVoxel != 0) {
    OdUInt32 deepest = 0;
    for (const OdRcsNodeOfMainOctree* voxel : Probe::voxels(*fast)) deepest = std::max(deepest, voxel->depth());
    EXPECT_EQ(deepest, scene.deepestVoxel);
  }
  for (const OdString& path : Probe::intakeFiles(*fast)) EXPECT_FALSE(exists(path));
  std::size_t held = 0;
  for (const OdRcsNodeOfMainOctree* voxel : Probe::voxels(*fast)) held += voxel->recordsHeld() ? 1 : 0;
  if (scene.storage == Scene::kAllInMemory) {
    EXPECT_EQ(held, Probe::voxels(*fast).size());
  }
  if (scene.storage == Scene::kMemoryAndFiles) {
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, Probe::voxels(*fast).size());
  }
}

std::mt19937_64 generator(OdUInt64 seed) { return std::mt19937_64(seed); }

// A lattice over 60 m x 60 m x 5 m in two files, the second reaching old voxels and new ones.
std::vector<Points> denseLattice() {
  std::vector<Points> files(2);
  for (int k = 0; k < 10; ++k)
    for (int j = 0; j < 120; ++j)
      for (int i = 0; i < 120; ++i)
        files[j < 70 ? 0 : 1].push_back(at(i * 0.5, j * 0.5, k * 0.5, static_cast<float>(i + j)));
  return files;
}

// Points scattered over 1000 km x 1000 km x 100 km: nearly every point in a voxel of its own.
std::vector<Points> sparseSpread() {
  auto random = generator(7);
  std::uniform_real_distribution<double> across(0.0, 1e6);
  std::uniform_real_distribution<double> up(0.0, 1e5);
  Points points;
  for (int i = 0; i < 12000; ++i) points.push_back(at(across(random), across(random), up(random), float(i % 97)));
  return {points};
}

// Runs of coincident points at a handful of places, repeated across the file.
std::vector<Points> duplicates() {
  const OdGePoint3d places[5] = {{0, 0, 0}, {10, 10, 10}, {10, 10, 10.0001}, {-40, 3, 7}, {40, -40, -40}};
  Points points;
  for (int i = 0; i < 40000; ++i) {
    const OdGePoint3d& p = places[(i / 7) % 5];
    points.push_back(at(p.x, p.y, p.z, float(i % 5)));
  }
  return {points};
}

// Extents of +-100 centre the scan on the origin: the root cube is +-144 and every mid plane
// is a multiple of 2.25. Points lie on mid planes, one step either side of them, on the root's
// faces and beyond them.
std::vector<Points> onMidPlanes() {
  Points points{at(-100, -100, -100), at(100, 100, 100)};
  auto nudge = [](double v, int step) {
    return step == 0 ? v : std::nextafter(v, step < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
  };
  const double planes[] = {-150.0, -144.0, -141.75, -72.0, -2.25, 0.0, 2.25, 36.0, 72.0, 141.75, 144.0, 150.0};
  int n = 0;
  for (const double x : planes)
    for (const double y : planes)
      for (int step = -1; step <= 1; ++step) {
        const double z = planes[(n++) % 12];
        points.push_back(at(nudge(x, step), nudge(y, -step), nudge(z, step), float(n % 50)));
        points.push_back(at(nudge(x, -step), y, nudge(z, -step), float(n % 50)));
      }
  // Enough points for every thread to take a slice of its own.
  auto random = generator(11);
  std::uniform_int_distribution<int> plane(0, 11);
  std::uniform_int_distribution<int> step(-1, 1);
  for (int i = 0; i < 60000; ++i)
    points.push_back(at(nudge(planes[plane(random)], step(random)), nudge(planes[plane(random)], step(random)),
                        nudge(planes[plane(random)], step(random)), float(i % 50)));
  return {points};
}

// Coordinates near 1e9, where the centred coordinates round.
std::vector<Points> hugeCoordinates() {
  auto random = generator(13);
  std::uniform_real_distribution<double> offset(0.0, 500.0);
  Points points;
  for (int i = 0; i < 50000; ++i)
    points.push_back(at(1e9 + offset(random), -2e9 + offset(random), 3e8 + offset(random) * 0.1, float(i % 200)));
  return {points};
}

// One voxel of the lattice [0, 2.25]^3 holds 531,441 points and is split; far corners keep the
// scan's size. Three files, so the voxel's file is appended to before it is split.
std::vector<Points> splitVoxel() {
  std::vector<Points> files(3);
  files[0].push_back(at(-100, -100, -100));
  const double step = 0.0271;
  for (int g = 0; g < 81 * 81 * 81; ++g)
    files[g < 200000 ? 0 : g < 400000 ? 1 : 2].push_back(
        at(0.01 + step * (g % 81), 0.01 + step * (g / 81 % 81), 0.01 + step * (g / 6561), float(g % 256)));
  files[2].push_back(at(100, 100, 100));
  return files;
}

// 1,100,000 points in the voxel [0, 2.25]^3, more than a split places at a time: 700,000 of
// them in a corner of 0.29 m, so that the corner is split again over four passes.
std::vector<Points> splitOverSeveralPasses() {
  std::vector<Points> files(2);
  files[0].push_back(at(-100, -100, -100));
  auto random = generator(29);
  std::uniform_real_distribution<double> corner(0.01, 0.3);
  std::uniform_real_distribution<double> across(0.001, 2.249);
  for (int i = 0; i < 1100000; ++i) {
    const bool inCorner = i % 11 < 7;
    const double x = inCorner ? corner(random) : across(random);
    const double y = inCorner ? corner(random) : across(random);
    const double z = inCorner ? corner(random) : across(random);
    files[i < 600000 ? 0 : 1].push_back(at(x, y, z, float(i % 256)));
  }
  files[1].push_back(at(100, 100, 100));
  return files;
}

// A lattice of 83^3 points 0.6 mm apart around (0.6, 0.6, 0.6), every tenth point followed by a
// copy of itself: the splits from depth 8 on find one octant and merge the copies away, and the
// merged voxel, still overfull, is split again, until depth 11 parts the lattice.
std::vector<Points> mergedThenSplitAgain() {
  Points points{at(-100, -100, -100), at(100, 100, 100)};
  const double step = 0.0006;
  for (int g = 0; g < 83 * 83 * 83; ++g) {
    const OdRcsWorkPoint point =
        at(0.6 + step * (g % 83), 0.6 + step * (g / 83 % 83), 0.6 + step * (g / 6889), float(g % 256));
    points.push_back(point);
    if (g % 10 == 0) points.push_back(point);
  }
  return {points};
}

// Voxels of 8 and of 9 points among voxels of one, in files that interleave them.
std::vector<Points> smallVoxels() {
  std::vector<Points> files(3);
  files[0].push_back(at(-100, -100, -100));
  files[2].push_back(at(100, 100, 100));
  for (int v = 0; v < 40; ++v) {
    const int size = v % 2 == 0 ? 8 : 9;
    for (int i = 0; i < size; ++i)
      files[i % 2].push_back(at(-90 + 4.5 * v + 0.1 * i, 0.5 + 0.01 * i, -0.5, float(v * 9 + i)));
  }
  files[1].push_back(at(5, 5, 5));
  return files;
}

// Voxels of 1 to 5 points in a row, their points spread over three files.
std::vector<Points> voxelsOf1To5Points() {
  std::vector<Points> files(3);
  files[0].push_back(at(-100, -100, -100));
  files[2].push_back(at(100, 100, 100));
  for (int v = 0; v < 200; ++v)
    for (int i = 0; i <= v % 5; ++i)
      files[(v + i) % 3].push_back(at(-90 + 0.9 * v + 0.1 * i, -0.5 + 0.01 * i, 0.5, float(v * 5 + i)));
  return files;
}

// Tiny voxels beside large ones (a dense block of 40,000 points) and voxels that start tiny in
// the first file and outgrow memory in the second, so their held records go to a file first.
std::vector<Points> tinyBesideLarge() {
  std::vector<Points> files(2);
  auto random = generator(23);
  std::uniform_real_distribution<double> across(-60.0, 60.0);
  for (int i = 0; i < 3000; ++i) files[i % 2].push_back(at(across(random), across(random), across(random), float(i % 64)));
  for (int i = 0; i < 40000; ++i) files[i % 2].push_back(at(0.01 * (i % 200), 0.01 * (i / 200), 0.3, float(i % 128)));
  for (int v = 0; v < 4; ++v)
    for (int i = 0; i < 700; ++i)
      files[i < 3 ? 0 : 1].push_back(at(20 + 3.0 * v + 0.002 * i, -20, 20, float(i % 90)));
  return files;
}

// A dense start (spacing 0.01, so the leaf size stays 2.5) and points 5000 km out: voxels lie
// 23 levels down.
std::vector<Points> deepTree() {
  Points points;
  for (int i = 0; i < 10; ++i) points.push_back(at(i * 0.01, 0, 0));
  auto random = generator(19);
  std::uniform_real_distribution<double> near(-30.0, 30.0);
  std::uniform_real_distribution<double> far(-5e6, 5e6);
  for (int i = 0; i < 40000; ++i) {
    if (i % 4 == 0)
      points.push_back(at(far(random), far(random), far(random), float(i % 100)));
    else
      points.push_back(at(near(random), near(random), near(random) * 0.1, float(i % 100)));
  }
  return {points};
}

// One intake file of 1,200,000 records, more than the distribution places at a time: its
// later records reach voxels that its earlier ones made, and new ones.
std::vector<Points> twoRounds() {
  Points points;
  for (int i = 0; i < 1200000; ++i)
    points.push_back(at((i % 1000) * 0.02, (i / 1000) * 0.015, (i % 7) * 0.3, float(i % 251)));
  return {points};
}

// Intensities over 0 to 255, of which the window keeps 30 to 70 percent; an empty file between.
std::vector<Points> intensityWindow() {
  std::vector<Points> files(3);
  auto random = generator(17);
  std::uniform_real_distribution<double> across(-50.0, 50.0);
  for (int i = 0; i < 50000; ++i)
    files[i < 25000 ? 0 : 2].push_back(at(across(random), across(random), across(random) * 0.2, float(i % 256)));
  return files;
}

INSTANTIATE_TEST_SUITE_P(
    Distribution, DistributionEquivalence,
    ::testing::Values(Scene{"dense_lattice", denseLattice}, Scene{"sparse_spread", sparseSpread},
                      Scene{"duplicates", duplicates}, Scene{"points_on_mid_planes", onMidPlanes},
                      Scene{"huge_coordinates", hugeCoordinates}, Scene{"split_voxel", splitVoxel},
                      Scene{"split_over_several_passes", splitOverSeveralPasses, 0.0f, 100.0f, 0, Scene::kAnywhere,
                            OdPointCloudConverterImpl::kHeldBudget, 11},
                      Scene{"merged_then_split_again", mergedThenSplitAgain, 0.0f, 100.0f, 0, Scene::kAnywhere,
                            OdPointCloudConverterImpl::kHeldBudget, 12},
                      Scene{"voxels_of_8_and_9_points", smallVoxels},
                      Scene{"voxels_of_1_to_5_points", voxelsOf1To5Points, 0.0f, 100.0f, 0, Scene::kAllInMemory},
                      Scene{"tiny_voxels_beyond_the_memory_budget", voxelsOf1To5Points, 0.0f, 100.0f, 0,
                            Scene::kMemoryAndFiles, 150},
                      Scene{"tiny_voxels_beside_large_ones", tinyBesideLarge, 0.0f, 100.0f, 0, Scene::kMemoryAndFiles}, Scene{"deep_tree", deepTree, 0.0f, 100.0f, 23},
                      Scene{"intensity_window", intensityWindow, 30.0f, 70.0f},
                      Scene{"file_placed_in_two_rounds", twoRounds}),
    [](const ::testing::TestParamInfo<Scene>& info) { return info.param.name; });

class DistributionFailure : public DistributionEquivalence {};

// A slice that runs past the end of a short intake file fails the step; the file stays.
TEST_F(DistributionFailure, short_intake_file_raises_end_of_file_and_stays) {
  Points points;
  for (int i = 0; i < 40000; ++i) points.push_back(at(i * 0.001, 0, 0));
  const std::unique_ptr<OdPointCloudConverterImpl> converter = converterOver({points}, Scene{});
  const OdString path = Probe::intakeFiles(*converter).first();
  std::filesystem::resize_file(path.toUtf8(), 4 + 30000 * kRcsWorkPointSize);
  try {
    converter->buildOctree();
    FAIL() << "no error";
  } catch (const OdError& error) {
    EXPECT_EQ(error.code(), eEndOfFile);
  }
  EXPECT_TRUE(exists(path));
}

// Voxel files that cannot take their records fail the step as a flush would.
TEST_F(DistributionFailure, voxel_files_that_cannot_be_written_fail_the_step) {
  const std::vector<Points> files = denseLattice();
  const std::unique_ptr<OdPointCloudConverterImpl> converter = converterOver(files, Scene{});
  Probe::holdNothingInMemory(*converter);
  EXPECT_EQ(FileSizeLimit::codeRaisedUnder(1000, [&] { converter->buildOctree(); }), eFileWriteError);
}

// As a failed flush of the whole file: the intake file goes as the error passes.
TEST_F(DistributionFailure, failed_write_of_an_early_round_fails_the_step_and_the_intake_file_goes) {
  const std::unique_ptr<OdPointCloudConverterImpl> converter = converterOver(twoRounds(), Scene{});
  const OdString path = Probe::intakeFiles(*converter).first();
  EXPECT_EQ(FileSizeLimit::codeRaisedUnder(1000, [&] { converter->buildOctree(); }), eFileWriteError);
  EXPECT_FALSE(exists(path));
}

}  // namespace
