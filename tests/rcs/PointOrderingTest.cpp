/*
 * Tests the builder step that walks a hand-built intra-node tree, and the point shuffle helpers.
 * The step counts inner nodes and leaves at each depth into the voxel, raises the voxel's level
 * count and decides which loaded points survive. The fixture loads points whose x equals their
 * load index, so orderedXs shows which points were kept and in what order. Trees are built through
 * the probe before orderPoints runs. The refusals checked are a node at depth 32, a leaf holding
 * two points and a leaf holding none. The shuffle tests check that permutations are uniform, that
 * no record is lost, the bounds of odrcsUniformIndex and that seeds vary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <vector>

#include "OdErrorTypes.h"
#include "PointShuffle.h"
#include "VoxelBuilder.h"
#include "VoxelBuilderProbe.h"
#include "VoxelFixture.h"

namespace {

using Probe = OdRcsVoxelBuilderProbe;

// Pads to the 32 depth slots the voxel keeps; for example, slots({0, 1, 2}) is 0, 1, 2 followed by
// 29 zeros.
std::vector<OdInt32> slots(std::initializer_list<OdInt32> leading) {
  std::vector<OdInt32> counts(leading);
  counts.resize(32, 0);
  return counts;
}

std::vector<OdInt32> asVector(const OdArray<OdInt32>& counts) { return std::vector<OdInt32>(counts.begin(), counts.end()); }

// Trees put together by hand over points whose x tells them apart.
class OrderPoints : public ::testing::Test {
 protected:
  // Each call makes a root over the unit cube on the fixture's builder.
  OdRcsNodeOfIntraNodeTree* root() { return Probe::makeRoot(m_builder, OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(1, 1, 1))); }

  void loadPoints(int count) {
    for (int i = 0; i < count; ++i) {
      OdRcsWorkPoint p;
      // x holds the load index, so orderedXs reports the original positions of the kept points.
      p.x = i;
      Probe::points(m_builder).append(p);
    }
  }

  std::vector<double> orderedXs() const {
    std::vector<double> xs;
    // orderedPoints may be the loaded array itself or a separate array of survivors; both cases
    // are read the same way.
    for (const OdRcsWorkPoint& p : *Probe::orderedPoints(m_builder)) xs.push_back(p.x);
    return xs;
  }

  OdRcsNodeOfMainOctree m_voxel;
  OdRcsVoxelBuilder m_builder{&m_voxel};
};

TEST_F(OrderPoints, a_single_leaf_is_one_level_with_one_point) {
  loadPoints(1);
  OdRcsNodeOfIntraNodeTree* const r = root();
  r->setLeaf(true);
  r->addPointIndex(0);
  Probe::orderPoints(m_builder);
  // A root that is itself a leaf sits at depth 0, so there is one level and depth 0 holds one
  // leaf.
  EXPECT_EQ(m_voxel.levels(), 1);
  EXPECT_EQ(asVector(m_voxel.leafCounts()), slots({1}));
  EXPECT_EQ(asVector(m_voxel.innerNodeCounts()), slots({}));
  EXPECT_EQ(Probe::innerNodeCount(m_builder), 0u);
  EXPECT_EQ(Probe::keptCount(m_builder), 1u);
  EXPECT_EQ(m_voxel.numPoints(), 1u);
}

TEST_F(OrderPoints, counts_inner_nodes_and_leaves_per_depth) {
  // Root with leaf A in octant 0 and inner node B in octant 7, which has two leaves.
  loadPoints(4);
  OdRcsNodeOfIntraNodeTree* const r = root();
  Probe::addChild(r, 0, true)->addPointIndex(2);
  OdRcsNodeOfIntraNodeTree* const b = Probe::addChild(r, 7, false);
  Probe::addChild(b, 6, true)->addPointIndex(1);
  Probe::addChild(b, 3, true)->addPointIndex(3);
  Probe::orderPoints(m_builder);

  // The root and B are inner nodes at depths 0 and 1. A is a leaf at depth 1 and B's two leaves
  // are at depth 2, which gives 3 levels.
  EXPECT_EQ(asVector(m_voxel.innerNodeCounts()), slots({1, 1}));
  EXPECT_EQ(asVector(m_voxel.leafCounts()), slots({0, 1, 2}));
  EXPECT_EQ(m_voxel.levels(), 3);
  EXPECT_EQ(Probe::innerNodeCount(m_builder), 2u);
  EXPECT_EQ(Probe::keptCount(m_builder), 3u);
  EXPECT_EQ(m_voxel.numPoints(), 3u);
  // Point 0 was dropped: the survivors get an array of their own and the loaded one is emptied.
  EXPECT_FALSE(Probe::ordersLoadedPoints(m_builder));
  EXPECT_TRUE(Probe::points(m_builder).empty());
  std::vector<double> xs = orderedXs();
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<double>{1, 2, 3}));
}

TEST_F(OrderPoints, every_point_kept_keeps_the_loaded_order) {
  loadPoints(3);
  OdRcsNodeOfIntraNodeTree* const r = root();
  Probe::addChild(r, 5, true)->addPointIndex(2);
  Probe::addChild(r, 1, true)->addPointIndex(0);
  Probe::addChild(r, 3, true)->addPointIndex(1);
  Probe::orderPoints(m_builder);
  EXPECT_TRUE(Probe::ordersLoadedPoints(m_builder));
  EXPECT_EQ(orderedXs(), (std::vector<double>{0, 1, 2}));  // not the walk order 0, 1, 2 by octant 1, 3, 5
}

TEST_F(OrderPoints, a_voxel_without_points_is_one_inner_root) {
  root();
  Probe::orderPoints(m_builder);
  // A root with no children is counted as an inner node at depth 0, so the voxel still has one
  // level.
  EXPECT_EQ(asVector(m_voxel.innerNodeCounts()), slots({1}));
  EXPECT_EQ(asVector(m_voxel.leafCounts()), slots({}));
  EXPECT_EQ(m_voxel.levels(), 1);
  EXPECT_EQ(Probe::innerNodeCount(m_builder), 1u);
  EXPECT_EQ(Probe::keptCount(m_builder), 0u);
  EXPECT_EQ(m_voxel.numPoints(), 0u);
}

TEST_F(OrderPoints, levels_only_ever_grow) {
  loadPoints(1);
  // A preset level count of 5 survives a tree of depth 1: orderPoints only ever raises it.
  m_voxel.setLevels(5);
  OdRcsNodeOfIntraNodeTree* const r = root();
  r->setLeaf(true);
  r->addPointIndex(0);
  Probe::orderPoints(m_builder);
  EXPECT_EQ(m_voxel.levels(), 5);
}

TEST_F(OrderPoints, a_node_at_depth_32_is_refused) {
  loadPoints(1);
  OdRcsNodeOfIntraNodeTree* node = root();
  // Thirty-two nested children put the leaf at depth 32, one past the last of the 32 slots, which
  // are 0 to 31.
  for (int depth = 1; depth <= 32; ++depth) node = Probe::addChild(node, 0, depth == 32);
  node->addPointIndex(0);
  try {
    Probe::orderPoints(m_builder);
    FAIL() << "no error";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eExtendedError);
    EXPECT_EQ(e.description(), OdString(L"Tree depth is deeper than max depth!"));
  }
  EXPECT_EQ(m_voxel.levels(), 32);  // raised by the nodes met before
  // A refused tree leaves no leaf counts and no point count in the voxel.
  EXPECT_TRUE(m_voxel.leafCounts().empty());
  EXPECT_EQ(m_voxel.numPoints(), 0u);
}

TEST_F(OrderPoints, a_leaf_with_two_points_is_refused) {
  loadPoints(2);
  OdRcsNodeOfIntraNodeTree* const leaf = Probe::addChild(root(), 4, true);
  leaf->addPointIndex(0);
  leaf->addPointIndex(1);
  try {
    Probe::orderPoints(m_builder);
    FAIL() << "no error";
  } catch (const OdError& e) {
    EXPECT_EQ(e.description(), OdString(L"More than one point per node of internal tree!"));
  }
  // The kept count stays at zero when a leaf holds two points.
  EXPECT_EQ(Probe::keptCount(m_builder), 0u);
}

TEST_F(OrderPoints, an_empty_leaf_is_an_invalid_index) {
  loadPoints(1);
  Probe::addChild(root(), 4, true);
  // A leaf with no point index fails with an invalid index error rather than being skipped.
  EXPECT_THROW(Probe::orderPoints(m_builder), OdError_InvalidIndex);
}

// --- the shuffle ---

TEST(PointShuffle, every_order_of_three_is_equally_likely) {
  // Seeding from odrcsRandomSeed makes each run use a different sequence, so the tolerance has to
  // absorb chance variation.
  std::mt19937 engine(odrcsRandomSeed());
  std::map<std::array<int, 3>, int> seen;
  const int rounds = 60000;
  for (int round = 0; round < rounds; ++round) {
    OdArray<int> values;
    for (int v : {0, 1, 2}) values.append(v);
    odrcsShuffle(values, engine);
    ++seen[{values[0], values[1], values[2]}];
  }
  // All six orders of three values must turn up; each is expected 60000 / 6 = 10000 times.
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& entry : seen) EXPECT_NEAR(entry.second, rounds / 6, 500);  // about 5 standard deviations
}

TEST(PointShuffle, keeps_every_record_and_leaves_short_arrays_alone) {
  std::mt19937 engine(1);
  OdArray<int> none;
  // Empty and one-element arrays must pass through unchanged, without error.
  odrcsShuffle(none, engine);
  OdArray<int> one;
  one.append(42);
  odrcsShuffle(one, engine);
  EXPECT_EQ(one[0], 42);
  OdArray<int> many;
  for (int i = 0; i < 1000; ++i) many.append(i);
  odrcsShuffleFreshlySeeded(many);
  std::vector<int> sorted(many.begin(), many.end());
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(sorted[i], i);
}

TEST(PointShuffle, uniform_index_covers_its_bound_and_no_more) {
  std::mt19937 engine(9);
  std::vector<int> hits(7, 0);
  for (int i = 0; i < 70000; ++i) {
    // The bound is inclusive: a bound of 6 yields 0 to 6, seven buckets of 70000 / 7 = 10000 hits
    // each.
    const OdUInt32 j = odrcsUniformIndex(engine, 6);
    ASSERT_LE(j, 6u);
    ++hits[j];
  }
  for (int h : hits) EXPECT_NEAR(h, 10000, 500);
  // A bound of 0 can only return 0.
  EXPECT_EQ(odrcsUniformIndex(engine, 0), 0u);
}

TEST(PointShuffle, seeds_differ_between_calls) {
  const OdUInt32 a = odrcsRandomSeed();
  const OdUInt32 b = odrcsRandomSeed();
  const OdUInt32 c = odrcsRandomSeed();
  // The test fails only if all three seeds are equal, so two calls that happen to match are
  // tolerated.
  EXPECT_FALSE(a == b && b == c);
}

}  // namespace
