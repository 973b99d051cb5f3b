/*
 * Tests the voxel builder at three levels. BuildVoxel writes a voxel file of work points into the
 * temporary folder, runs a whole build and reads the data file back. It checks the file's length,
 * its leading zero words, the decoded records, and that the voxel file was deleted. InnerTree uses
 * the probe to work on the builder's inner tree directly, checking insertion depth, refinement,
 * collapsing and leaf collection one step at a time. IntraNodePool checks tree nodes placed in the
 * pool. Tests that build more than once remove the data file between runs, so only one temporary
 * file exists after each build.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "ExSystemServices.h"
#include "OdErrorTypes.h"
#include "RxObjectImpl.h"
#include "VoxelBuilder.h"
#include "VoxelBuilderProbe.h"
#include "VoxelFixture.h"

namespace {

using Probe = OdRcsVoxelBuilderProbe;

class BuildVoxel : public VoxelInTempFolder {
 protected:
  // Writes the voxel file and builds it. The file's path is saved before the build so
  // expectDataFileLayout can check that the build deleted it. By default the cube has side 2.25
  // with its corner at (-1, 2, 0.5).
  void build(const std::vector<OdRcsWorkPoint>& points, double side = 2.25,
             const OdGePoint3d& corner = OdGePoint3d(-1.0, 2.0, 0.5)) {
    makeVoxel(m_voxel, cubeAt(corner, side), points);
    m_oldPath = m_voxel.filePath();
    OdRcsVoxelBuilder builder(&m_voxel);
    builder.buildVoxel();
  }

  // The data file holds the zero words, then 16 bytes per kept point.
  void expectDataFileLayout() {
    const OdInt64 inner = sum(m_voxel.innerNodeCounts());
    const OdInt64 kept = sum(m_voxel.leafCounts());
    EXPECT_EQ(m_voxel.innerNodeCounts().size(), 32u);
    EXPECT_EQ(m_voxel.leafCounts().size(), 32u);
    EXPECT_EQ(static_cast<OdInt64>(m_voxel.numPoints()), kept);
    // Each inner node and each leaf adds a 4-byte zero word, and each kept point adds a 16-byte
    // record. For example, one point folded into a root leaf gives 0 inner nodes and 1 kept point,
    // so 4 × 1 + 16 = 20 bytes.
    EXPECT_EQ(static_cast<OdInt64>(sizeOf(m_voxel.filePath())), 4 * (inner + kept) + 16 * kept);
    EXPECT_TRUE(zeroWordsLead(m_voxel));
    EXPECT_FALSE(exists(m_oldPath));
    // The count is one because the voxel file is gone and only the new data file is left.
    EXPECT_EQ(tempFiles().size(), 1u);  // the data file alone
  }

  // Filled by makeVoxel in each build; after a build, numPoints holds the kept count, not the
  // loaded count.
  OdRcsNodeOfMainOctree m_voxel;
  OdString m_oldPath;
};

// With a single point the tree folds to one level whose root is the only leaf. The colour
// 0xFF804020 is workPoint's default.
TEST_F(BuildVoxel, one_point_folds_the_tree_into_a_root_leaf) {
  build({workPoint(-0.5, 2.7, 1.0)});
  EXPECT_EQ(m_voxel.levels(), 1);
  EXPECT_EQ(m_voxel.leafCounts()[0], 1);
  EXPECT_EQ(sum(m_voxel.innerNodeCounts()), 0);
  EXPECT_EQ(sizeOf(m_voxel.filePath()), 4u + 16u);
  expectDataFileLayout();
  const auto stored = readStoredPoints(m_voxel);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NEAR(stored[0].x, -0.5, 1e-6);
  EXPECT_NEAR(stored[0].y, 2.7, 1e-6);
  EXPECT_NEAR(stored[0].z, 1.0, 1e-6);
  EXPECT_EQ(stored[0].color, 0xFF804020u);
  EXPECT_EQ(stored[0].normalIndex, 0);
}

// With no points, the root counts as one inner node and there are no leaves, so the file holds one
// 4-byte word and no records.
TEST_F(BuildVoxel, a_voxel_without_points_writes_one_zero_word) {
  build({});
  EXPECT_EQ(m_voxel.levels(), 1);
  EXPECT_EQ(m_voxel.innerNodeCounts()[0], 1);
  EXPECT_EQ(sizeOf(m_voxel.filePath()), 4u);
  expectDataFileLayout();
}

// Cells of side at most 3 mm in a 2.25 m voxel are at depth 10: side 2.25 / 1024.
constexpr double kFineCell = 2.25 / 1024;

TEST_F(BuildVoxel, of_two_points_in_one_fine_cell_the_one_nearer_its_centre_stays) {
  const OdGePoint3d corner(0, 0, 0);
  // The centre of fine cell 100 on every axis. The offsets of 0.9 mm and 0.1 mm along x keep both
  // points within the cell's half-width of about 1.099 mm, and the second point is nearer the
  // centre.
  const double centre = (100 + 0.5) * kFineCell;
  // Four builds give the builder's shuffle several chances to put either point first. Removing the
  // data file after each run keeps expectDataFileLayout's count of one temporary file true.
  for (int attempt = 0; attempt < 4; ++attempt) {  // whichever the shuffle puts first
    build({workPoint(centre + 0.0009, centre, centre), workPoint(centre - 0.0001, centre, centre, 0x11223344u)}, 2.25,
          corner);
    expectDataFileLayout();
    const auto stored = readStoredPoints(m_voxel);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].color, 0x11223344u);
    std::filesystem::remove(m_voxel.filePath().toUtf8());
    m_voxel.setLevels(0);
  }
}

// Picks 2000 distinct fine cells with a fixed seed and puts one point in each. Each point's colour
// is its insertion index, so sorted colours running 0..1999 prove that every point was stored
// exactly once.
TEST_F(BuildVoxel, points_in_separate_fine_cells_all_stay) {
  std::mt19937 engine(17);
  std::uniform_int_distribution<int> cell(0, 1023);
  std::set<std::tuple<int, int, int>> used;
  std::vector<OdRcsWorkPoint> points;
  while (points.size() < 2000) {
    const auto c = std::make_tuple(cell(engine), cell(engine), cell(engine));
    // Skips a cell that was already drawn, so no two points can compete for one cell.
    if (!used.insert(c).second) continue;
    // The offsets 0.3, 0.6 and 0.5 of a cell keep each point strictly inside its cell on every
    // axis.
    points.push_back(workPoint((std::get<0>(c) + 0.3) * kFineCell, (std::get<1>(c) + 0.6) * kFineCell,
                               (std::get<2>(c) + 0.5) * kFineCell, static_cast<OdUInt32>(points.size())));
  }
  build(points, 2.25, OdGePoint3d(0, 0, 0));
  expectDataFileLayout();
  EXPECT_EQ(m_voxel.numPoints(), points.size());
  std::vector<OdUInt32> colors;
  for (const auto& s : readStoredPoints(m_voxel)) colors.push_back(s.color);
  std::vector<OdUInt32> sorted = colors;
  std::sort(sorted.begin(), sorted.end());
  for (OdUInt32 i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
  EXPECT_FALSE(std::is_sorted(colors.begin(), colors.end()));  // stored in random order
}

// Builds a 3 × 3 grid with 0.5 m spacing on the plane z = 1. Eight points get normal index 0, and
// the full nine get a computed normal.
TEST_F(BuildVoxel, eight_kept_points_store_normal_index_zero_and_nine_get_normals) {
  std::vector<OdRcsWorkPoint> points;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) points.push_back(workPoint(0.5 + 0.5 * i, 0.5 + 0.5 * j, 1.0));
  std::vector<OdRcsWorkPoint> eight(points.begin(), points.begin() + 8);
  build(eight, 2.25, OdGePoint3d(0, 0, 0));
  for (const auto& s : readStoredPoints(m_voxel)) EXPECT_EQ(s.normalIndex, 0);
  std::filesystem::remove(m_voxel.filePath().toUtf8());

  // Nine loaded, but two share a fine cell: eight are kept and get no normals either.
  std::vector<OdRcsWorkPoint> thinned = eight;
  // Moves the ninth point 0.2 mm along x from the first. At x ≈ 0.5, that is about 0.09 of a fine
  // cell, so both points stay in cell 227. This shows that the number of kept points decides
  // whether normals are computed, not the number loaded.
  thinned.push_back(workPoint(eight[0].x + 0.0002, eight[0].y, eight[0].z));
  build(thinned, 2.25, OdGePoint3d(0, 0, 0));
  ASSERT_EQ(m_voxel.numPoints(), 8u);
  for (const auto& s : readStoredPoints(m_voxel)) EXPECT_EQ(s.normalIndex, 0);
  std::filesystem::remove(m_voxel.filePath().toUtf8());

  build(points, 2.25, OdGePoint3d(0, 0, 0));
  const auto stored = readStoredPoints(m_voxel);
  ASSERT_EQ(stored.size(), 9u);
  for (const auto& s : stored) EXPECT_EQ(s.normalIndex, 12141);  // (0, 0, 1)
}

// Builds 20000 points on a noisy plane twice. The raw records must differ in order but match once
// sorted.
TEST_F(BuildVoxel, building_the_same_points_again_keeps_points_and_normals) {
  std::mt19937 engine(23);
  std::uniform_real_distribution<double> along(0.1, 2.1);
  std::normal_distribution<double> noise(0.0, 0.002);
  std::vector<OdRcsWorkPoint> points;
  for (int i = 0; i < 20000; ++i) points.push_back(workPoint(along(engine), along(engine), 1.0 + noise(engine)));
  std::vector<std::string> runs[2];
  for (auto& run : runs) {
    build(points, 2.25, OdGePoint3d(0, 0, 0));
    expectDataFileLayout();
    for (const auto& s : readStoredPoints(m_voxel)) run.push_back(s.raw);
    std::filesystem::remove(m_voxel.filePath().toUtf8());
    m_voxel.setLevels(0);
    m_voxel.setNumPoints(points.size());
  }
  EXPECT_NE(runs[0], runs[1]);  // another seed, another order
  std::sort(runs[0].begin(), runs[0].end());
  std::sort(runs[1].begin(), runs[1].end());
  EXPECT_EQ(runs[0], runs[1]);
}

// The voxel claims 3 points but its file does not exist. The build must raise FileNotFound before
// it creates any temporary file.
TEST_F(BuildVoxel, a_missing_voxel_file_fails_and_writes_nothing) {
  m_voxel.setBox(cubeAt(OdGePoint3d(0, 0, 0), 2.25));
  m_voxel.setFilePath(OdString(folder() + "/missing", CP_UTF_8));
  m_voxel.setNumPoints(3);
  OdRcsVoxelBuilder builder(&m_voxel);
  EXPECT_THROW(builder.buildVoxel(), OdError_FileNotFound);
  EXPECT_TRUE(tempFiles().empty());
}

// The file holds two records while numPoints says 3, so reading runs past the end. The error is
// eEndOfFile, and the voxel keeps its path and its file.
TEST_F(BuildVoxel, a_short_voxel_file_fails_at_its_end_and_stays) {
  makeVoxel(m_voxel, cubeAt(OdGePoint3d(0, 0, 0), 2.25), {workPoint(1, 1, 1), workPoint(1.5, 1, 1)});
  m_voxel.setNumPoints(3);
  const OdString path = m_voxel.filePath();
  OdRcsVoxelBuilder builder(&m_voxel);
  try {
    builder.buildVoxel();
    FAIL() << "no error";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eEndOfFile);
  }
  EXPECT_EQ(m_voxel.filePath(), path);
  EXPECT_TRUE(exists(path));
}

// System services whose new files cannot be created.
class RefusingServices : public ExSystemServices {
 public:
  // Refuses only kCreateAlways, which the data file needs. Every other creation mode is passed on,
  // so the existing voxel file can still be opened for reading.
  OdStreamBufPtr createFile(const OdString& path, OdUInt32 access, OdUInt32 share, OdUInt32 creation) override {
    if (creation == kCreateAlways) throw OdError_FileException(eFileAccessErr, path);
    return ExSystemServices::createFile(path, access, share, creation);
  }
};

// The voxel file is written under the normal services. The services are then swapped, so loading
// succeeds and only the creation of the data file fails.
TEST_F(BuildVoxel, a_build_failing_after_loading_still_deletes_the_voxel_file) {
  makeVoxel(m_voxel, cubeAt(OdGePoint3d(0, 0, 0), 2.25), {workPoint(1, 1, 1), workPoint(1.5, 1, 1)});
  const OdString path = m_voxel.filePath();
  odrxUninitialize();
  OdStaticRxObject<RefusingServices> refusing;
  odrxInitialize(&refusing);
  OdRcsVoxelBuilder builder(&m_voxel);
  EXPECT_THROW(builder.buildVoxel(), OdError_FileException);
  EXPECT_EQ(m_voxel.filePath(), path);
  // The voxel file is deleted even though the build failed, while the node's path still names it.
  EXPECT_FALSE(exists(path));
  odrxUninitialize();
}

// A builder without a voxel returns from buildVoxel without raising.
TEST_F(BuildVoxel, a_null_voxel_is_nothing_to_build) {
  OdRcsVoxelBuilder builder(nullptr);
  EXPECT_NO_THROW(builder.buildVoxel());
}

// --- the inner tree, step by step ---

class InnerTree : public ::testing::Test {
 protected:
  // Sets a cube box at the origin, puts the points straight into the builder and builds the tree,
  // without any voxel file.
  void load(const std::vector<OdRcsWorkPoint>& points, double side) {
    m_voxel.setBox(OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(side, side, side)));
    Probe::points(m_builder).assign(points.begin(), points.end());
    Probe::buildTree(m_builder);
  }

  static OdRcsWorkPoint at(double x, double y, double z) {
    OdRcsWorkPoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
  }

  // The leaf that holds index, and its depth.
  const OdRcsNodeOfIntraNodeTree* leafOf(OdUInt32 index) {
    OdRcsIntraNodeArray leaves;
    Probe::collectLeaves(m_builder, [](const OdRcsNodeOfIntraNodeTree*) { return true; }, leaves);
    for (const OdRcsNodeOfIntraNodeTree* leaf : leaves)
      if (leaf->pointIndices().contains(index)) return leaf;
    return nullptr;
  }

  // Counts the node itself plus, recursively, every node below it.
  static OdUInt32 nodeCount(const OdRcsNodeOfIntraNodeTree* node) {
    OdUInt32 count = 1;
    for (OdUInt8 octant = 0; octant < 8; ++octant)
      if (const OdRcsNodeOfIntraNodeTree* child = node->childNode(octant)) count += nodeCount(child);
    return count;
  }

  OdRcsNodeOfMainOctree m_voxel;
  // Declared after m_voxel, so the voxel it points to is constructed first.
  OdRcsVoxelBuilder m_builder{&m_voxel};
};

struct InsertDepthCase {
  double side;
  OdUInt32 depth;
};

class InsertDepth : public InnerTree, public ::testing::WithParamInterface<InsertDepthCase> {};

// One point is inserted, and its leaf's depth must match the row. The root stays an inner node
// even when the leaf lies at depth 1.
TEST_P(InsertDepth, new_leaves_lie_where_cells_reach_3_mm_but_no_deeper_than_8) {
  const double side = GetParam().side;
  load({at(side * 0.3, side * 0.6, side * 0.9)}, side);
  const OdRcsNodeOfIntraNodeTree* leaf = leafOf(0);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->depth(), GetParam().depth);
  EXPECT_FALSE(Probe::root(m_builder)->isLeaf());
}

INSTANTIATE_TEST_SUITE_P(VoxelSides, InsertDepth,
                         ::testing::Values(InsertDepthCase{2.25, 8}, InsertDepthCase{0.3, 7}, InsertDepthCase{0.38, 7},
                                           InsertDepthCase{0.4, 8},    // 3.1 mm at depth 7
                                           InsertDepthCase{0.006, 1},  // 3 mm exactly at depth 1
                                           InsertDepthCase{235.71, 8}));

// x and z lie exactly on the middle planes and y is low, so the point must go to octant 5, the one
// upper in x and z.
TEST_F(InnerTree, a_point_on_a_middle_plane_goes_to_the_upper_octant) {
  load({at(1.125, 0.1, 1.125)}, 2.25);
  const OdRcsNodeOfIntraNodeTree* root = Probe::root(m_builder);
  EXPECT_NE(root->child(5), nullptr);
  for (OdUInt8 octant : {0, 1, 2, 3, 4, 6, 7}) EXPECT_EQ(root->child(octant), nullptr);
}

TEST_F(InnerTree, refinement_splits_below_the_depth_limit_until_cells_are_small) {
  // Neighbouring fine cells: together at depth 8 (8.8 mm cells), apart at depth 10 (2.2 mm).
  const double c = 100.5 * kFineCell;
  // The points fall in fine cells 100 and 101. Both map to depth-8 cell 25 (100 / 4 and 101 / 4),
  // so they share a leaf until refinement splits that leaf down to depth 10.
  load({at(c - 0.0011 + 0.0001, c, c), at(c + 0.0011 - 0.0001 + kFineCell, c, c)}, 2.25);
  EXPECT_EQ(leafOf(0), leafOf(1));
  Probe::refineTree(m_builder);
  EXPECT_NE(leafOf(0), leafOf(1));
  EXPECT_EQ(leafOf(0)->depth(), 10u);
  EXPECT_EQ(leafOf(0)->pointIndexCount(), 1u);
  EXPECT_FALSE(leafOf(0)->parent()->isLeaf());
}

// A 2 mm cube, already under 3 mm, whose centre is (1, 1, 1) mm. Points 0 and 1 lie 0.5 mm from
// the centre along x, and point 2 lies 0.9 mm away along y.
TEST_F(InnerTree, refining_a_small_cell_keeps_the_first_of_equally_near_points) {
  m_voxel.setBox(OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(0.002, 0.002, 0.002)));
  Probe::points(m_builder).assign({at(0.0015, 0.001, 0.001), at(0.0005, 0.001, 0.001), at(0.001, 0.0019, 0.001)});
  OdRcsNodeOfIntraNodeTree* const leaf =
      Probe::makeRoot(m_builder, OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(0.002, 0.002, 0.002)));
  leaf->setLeaf(true);
  // Adds the indices in the order 2, 1, 0, so that point 1 comes before point 0 in the leaf's
  // list.
  for (OdUInt32 i : {2u, 1u, 0u}) leaf->addPointIndex(i);
  Probe::refineLeaf(m_builder, leaf);
  ASSERT_EQ(leaf->pointIndexCount(), 1u);
  EXPECT_EQ(leaf->pointIndex(0), 1u);  // 1 and 0 lie 0.5 mm from the centre; 1 comes first in the list
  EXPECT_TRUE(leaf->isLeaf());
}

TEST_F(InnerTree, collapse_folds_chains_of_single_children_level_by_level_and_counts_the_nodes_left) {
  // Two points far apart and one pair that only splits deep: the pair's chain stops at
  // the node where it branches, and each single point folds up to below the root.
  const double c = 100.5 * kFineCell;
  // Points 0 and 1 sit in opposite corners. Points 2 and 3 lie in neighbouring fine cells 100 and
  // 101, so they only separate at depth 10.
  load({at(0.1, 0.1, 0.1), at(2.1, 2.1, 2.1), at(c - 0.001, c, 2.0), at(c + 0.0012, c, 2.0)}, 2.25);
  Probe::refineTree(m_builder);
  // The returned count must equal a fresh recursive count of the tree that is left.
  const OdUInt32 nodesLeft = m_builder.collapseSingleChildren();
  EXPECT_EQ(nodesLeft, nodeCount(Probe::root(m_builder)));
  OdRcsIntraNodeArray collapsible;
  // collectLeaves returns false when no leaf satisfies isCollapsible, meaning no foldable chain
  // remains.
  EXPECT_FALSE(Probe::collectLeaves(m_builder, &OdRcsVoxelBuilder::isCollapsible, collapsible));
  EXPECT_EQ(leafOf(0)->depth(), 1u);
  EXPECT_EQ(leafOf(1)->depth(), 1u);
  const OdRcsNodeOfIntraNodeTree* pairLeaf = leafOf(2);
  EXPECT_EQ(pairLeaf->parent(), leafOf(3)->parent());
  EXPECT_EQ(pairLeaf->depth(), 10u);  // neighbouring fine cells under one parent: nothing to fold
}

// Node by node, breadth-first: depth, leaf flag, occupied octants and indices in list order.
std::vector<std::vector<OdUInt32>> describe(const OdRcsNodeOfIntraNodeTree* root) {
  // Walks the tree breadth-first by appending children to a queue that is read by index. Each
  // entry holds depth, leaf flag, child octants offset by 100, and then the point indices.
  std::vector<std::vector<OdUInt32>> nodes;
  std::vector<const OdRcsNodeOfIntraNodeTree*> queue = {root};
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const OdRcsNodeOfIntraNodeTree* node = queue[head];
    std::vector<OdUInt32> d = {node->depth(), node->isLeaf() ? 1u : 0u};
    for (OdUInt8 o = 0; o < 8; ++o)
      if (node->childNode(o)) {
        d.push_back(100 + o);
        queue.push_back(node->childNode(o));
      }
    d.insert(d.end(), node->pointIndices().begin(), node->pointIndices().end());
    nodes.push_back(d);
  }
  return nodes;
}

// Mixes 3000 uniform points, some outside the 2.25 m cube, with 3000 points clustered at (1, 1,
// 1), adds one duplicate and shuffles. The builder's own load must give exactly the tree of
// inserting one point at a time in index order.
TEST_F(InnerTree, building_in_spatial_order_gives_the_tree_of_inserting_in_index_order) {
  std::mt19937 engine(37);
  std::uniform_real_distribution<double> anywhere(-0.2, 2.45);  // some points outside the voxel
  std::normal_distribution<double> cluster(1.0, 0.004);
  std::vector<OdRcsWorkPoint> points;
  for (int i = 0; i < 3000; ++i) points.push_back(at(anywhere(engine), anywhere(engine), anywhere(engine)));
  for (int i = 0; i < 3000; ++i) points.push_back(at(cluster(engine), cluster(engine), cluster(engine)));
  points.push_back(points[17]);  // a duplicate
  std::shuffle(points.begin(), points.end(), engine);
  load(points, 2.25);

  OdRcsNodeOfMainOctree voxel;
  voxel.setBox(m_voxel.box());
  OdRcsVoxelBuilder sequential(&voxel);
  Probe::points(sequential).assign(points.begin(), points.end());
  Probe::makeRoot(sequential, voxel.box());
  // The reference tree, built by inserting points one at a time in index order.
  for (OdUInt32 i = 0; i < points.size(); ++i) Probe::insertPoint(sequential, i);
  EXPECT_EQ(describe(Probe::root(m_builder)), describe(Probe::root(sequential)));
}

// The three points lie in octants 7, 0 and 4. Leaves must come back in octant order, not in index
// order.
TEST_F(InnerTree, collects_leaves_breadth_first_in_octant_order) {
  load({at(2.0, 2.0, 2.0), at(0.1, 0.1, 0.1), at(0.1, 0.1, 2.0)}, 2.25);
  Probe::refineTree(m_builder);
  m_builder.collapseSingleChildren();
  OdRcsIntraNodeArray leaves;
  ASSERT_TRUE(Probe::collectLeaves(m_builder, [](const OdRcsNodeOfIntraNodeTree*) { return true; }, leaves));
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(leaves[0]->pointIndex(0), 1u);  // octant 0
  EXPECT_EQ(leaves[1]->pointIndex(0), 2u);  // octant 4
  EXPECT_EQ(leaves[2]->pointIndex(0), 0u);  // octant 7
  // No leaf holds several points, so the call returns false. It also clears the list, which held
  // three leaves before.
  EXPECT_FALSE(Probe::collectLeaves(m_builder, &OdRcsVoxelBuilder::hasSeveralPoints, leaves));
  EXPECT_TRUE(leaves.empty());
}

}  // namespace

// --- the pool of inner tree nodes ---

namespace {

// 5000 nodes are enough to span several of the pool's blocks. Each must be aligned, keep its own
// depth and index, and sit at least one node size from its neighbours once the addresses are
// sorted.
TEST(IntraNodePool, hands_out_aligned_blocks_that_do_not_overlap_across_chunks) {
  OdRcsIntraNodePool pool;
  std::vector<OdRcsNodeOfIntraNodeTree*> nodes;
  for (int i = 0; i < 5000; ++i) {
    nodes.push_back(new (pool) OdRcsNodeOfIntraNodeTree);
    nodes.back()->setDepth(static_cast<OdUInt32>(i));
    nodes.back()->addPointIndex(static_cast<OdUInt32>(i));
  }
  std::vector<std::uintptr_t> addresses;
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(nodes[i]) % alignof(OdRcsNodeOfIntraNodeTree), 0u);
    EXPECT_EQ(nodes[i]->depth(), static_cast<OdUInt32>(i));
    EXPECT_EQ(nodes[i]->pointIndex(0), static_cast<OdUInt32>(i));
    addresses.push_back(reinterpret_cast<std::uintptr_t>(nodes[i]));
  }
  std::sort(addresses.begin(), addresses.end());
  for (std::size_t i = 1; i < addresses.size(); ++i) EXPECT_GE(addresses[i] - addresses[i - 1], sizeof(OdRcsNodeOfIntraNodeTree));
  for (OdRcsNodeOfIntraNodeTree* node : nodes) delete node;  // destructors run; the pool keeps the memory
}

// Odd octants get pooled children and even octants get heap children, and each child gets a pooled
// grandchild. The test passes when deleting the root completes on this mixed tree.
TEST(IntraNodePool, a_tree_of_pooled_and_heap_nodes_is_deleted_through_its_root) {
  OdRcsIntraNodePool pool;
  auto* const root = new OdRcsNodeOfIntraNodeTree;  // a heap block of its own
  for (OdUInt8 octant = 0; octant < 8; ++octant) {
    OdRcsNodeOfIntraNodeTree* const child =
        octant % 2 ? new (pool) OdRcsNodeOfIntraNodeTree : new OdRcsNodeOfIntraNodeTree;
    root->setChild(octant, child);
    child->setParent(root);
    for (OdUInt32 i = 0; i < 40; ++i) child->addPointIndex(i);  // lists of their own, freed by the destructor
    auto* const grandchild = new (pool) OdRcsNodeOfIntraNodeTree;
    child->setChild(0, grandchild);
    grandchild->setParent(child);
  }
  delete root;
}

}  // namespace
