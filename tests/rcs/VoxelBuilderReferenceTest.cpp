// The voxel builder's quick paths against the plain rules they stand for, on clouds chosen
// for their edges: the inner tree against one built by inserting every point from the root in
// index order and refining by collecting the leaves again and again, and the normals against
// a search from the root with every cube size in turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "NormalIndex.h"
#include "PlainNormalIndex.h"
#include "PlaneFit.h"
#include "VoxelBuilder.h"
#include "VoxelBuilderProbe.h"
#include "VoxelFixture.h"

namespace {

using Probe = OdRcsVoxelBuilderProbe;

struct Cloud {
  std::string name;
  OdGeExtents3d cube;
  std::vector<OdRcsWorkPoint> points;
};

OdRcsWorkPoint at(double x, double y, double z) {
  OdRcsWorkPoint p;
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}

OdGeExtents3d cube(double x, double y, double z, double side) {
  return OdGeExtents3d(OdGePoint3d(x, y, z), OdGePoint3d(x + side, y + side, z + side));
}

double millimetres(double v) { return std::round(v * 1000.0) / 1000.0; }

// A terrain patch at millimetre resolution, as a LAS file with that scale gives it.
Cloud dense() {
  std::mt19937 engine(3);
  std::uniform_real_distribution<double> along(0.0, 6.705);
  Cloud c{"dense", cube(0, 0, 0, 6.705), {}};
  for (int i = 0; i < 6000; ++i) {
    const double x = along(engine), y = along(engine);
    c.points.push_back(at(millimetres(x), millimetres(y), millimetres(3.0 + 0.4 * std::sin(x) * std::cos(y))));
  }
  return c;
}

// Far apart points: the cube of a search has to double many times.
Cloud sparse() {
  std::mt19937 engine(4);
  std::uniform_real_distribution<double> along(0.0, 235.71);
  Cloud c{"sparse", cube(-100, -100, -100, 235.71), {}};
  for (int i = 0; i < 40; ++i) c.points.push_back(at(along(engine) - 100, along(engine) - 100, along(engine) - 100));
  return c;
}

// Points repeated exactly and within a millimetre: thinning keeps one of each group.
Cloud duplicates() {
  std::mt19937 engine(5);
  std::uniform_real_distribution<double> along(0.2, 2.0);
  Cloud c{"duplicates", cube(0, 0, 0, 2.25), {}};
  for (int i = 0; i < 300; ++i) {
    const OdRcsWorkPoint p = at(along(engine), along(engine), 1.0);
    for (int copy = 0; copy < 1 + i % 4; ++copy) c.points.push_back(p);
    c.points.push_back(at(p.x + 0.0004, p.y, p.z));
  }
  return c;
}

// Points on the middle planes of cells at several depths, where the upper octant takes them.
Cloud middlePlanes() {
  Cloud c{"middle_planes", cube(0, 0, 0, 2.56), {}};
  for (int i = 0; i <= 64; ++i)
    for (int j = 0; j <= 8; ++j) c.points.push_back(at(i * 0.04, 1.28, j * 0.32));
  for (int i = 0; i < 64; ++i) c.points.push_back(at(1.28, i * 0.04, 1.28 + (i % 3) * 0.005));
  return c;
}

// A voxel far from the scan's centre, where a millimetre is a few units in the last place.
Cloud hugeCoordinates() {
  std::mt19937 engine(6);
  std::uniform_real_distribution<double> along(0.0, 13.41);
  const double x0 = 4.0e7, y0 = -2.5e7, z0 = 1.0e6;
  Cloud c{"huge_coordinates", cube(x0, y0, z0, 13.41), {}};
  for (int i = 0; i < 2000; ++i) {
    const double x = along(engine), y = along(engine);
    c.points.push_back(at(x0 + x, y0 + y, z0 + 5.0 + 0.1 * x));
  }
  return c;
}

// Points on and just beyond the cube's faces, as rounding in the distribution can leave them.
Cloud offTheFaces() {
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> along(0.0, 2.25);
  Cloud c{"off_the_faces", cube(-1, -1, -1, 2.25), {}};
  for (int i = 0; i < 400; ++i) {
    const double u = along(engine) - 1, v = along(engine) - 1;
    c.points.push_back(at(u, v, 0.1 * u));
    if (i % 10 == 0) c.points.push_back(at(1.25, v, u));
    if (i % 10 == 1) c.points.push_back(at(-1.0, v, u));
    if (i % 10 == 2) c.points.push_back(at(u, 1.25 + 1e-9, v));
    if (i % 10 == 3) c.points.push_back(at(u, v, -1.0 - 1e-9));
  }
  return c;
}

Cloud row(const std::string& name, int count) {
  Cloud c{name, cube(0, 0, 0, 2.25), {}};
  for (int i = 0; i < count; ++i) c.points.push_back(at(0.2 + 0.1 * i, 0.5 + 0.05 * i, 1.0));
  return c;
}

// All on one line, or all on one plane: covariances with one or two zero eigenvalues.
Cloud collinear() {
  Cloud c{"collinear", cube(0, 0, 0, 2.25), {}};
  for (int i = 0; i < 200; ++i) c.points.push_back(at(0.1 + 0.01 * i, 0.1 + 0.005 * i, 0.3 + 0.002 * i));
  return c;
}

Cloud planarGrid() {
  Cloud c{"planar_grid", cube(0, 0, 0, 2.25), {}};
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) c.points.push_back(at(0.1 + 0.05 * i, 1.0, 0.1 + 0.05 * j));
  return c;
}

// A floor patch of 0.3 m in a voxel of 235.71 m: the insertion's depth limit leaves the patch
// in a cell or two of 0.92 m, and the refinement does the rest. A lone point far off folds up
// to the first level.
Cloud floorPatch() {
  std::mt19937 engine(9);
  std::uniform_real_distribution<double> along(0.0, 0.3);
  Cloud c{"floor_patch_in_a_large_voxel", cube(-117.855, -117.855, -117.855, 235.71), {}};
  for (int i = 0; i < 2000; ++i) c.points.push_back(at(millimetres(along(engine)), millimetres(along(engine)), 0.5));
  c.points.push_back(at(-100.0, -100.0, -100.0));
  return c;
}

std::vector<Cloud> clouds() {
  return {dense(), sparse(), duplicates(), middlePlanes(), hugeCoordinates(), offTheFaces(),
          row("eight_points", 8), row("nine_points", 9), collinear(), planarGrid(), floorPatch()};
}

// Same shape, cubes, depths, leaf flags and index lists, child by child.
void expectSameTree(const OdRcsNodeOfIntraNodeTree* a, const OdRcsNodeOfIntraNodeTree* b, const std::string& where) {
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (a == nullptr) return;
  ASSERT_EQ(a->isLeaf(), b->isLeaf()) << where;
  ASSERT_EQ(a->depth(), b->depth()) << where;
  ASSERT_EQ(a->box().minPoint().x, b->box().minPoint().x) << where;
  ASSERT_EQ(a->box().minPoint().y, b->box().minPoint().y) << where;
  ASSERT_EQ(a->box().minPoint().z, b->box().minPoint().z) << where;
  ASSERT_EQ(a->box().maxPoint().x, b->box().maxPoint().x) << where;
  ASSERT_EQ(a->box().maxPoint().y, b->box().maxPoint().y) << where;
  ASSERT_EQ(a->box().maxPoint().z, b->box().maxPoint().z) << where;
  ASSERT_EQ(std::vector<OdUInt32>(a->pointIndices().begin(), a->pointIndices().end()),
            std::vector<OdUInt32>(b->pointIndices().begin(), b->pointIndices().end()))
      << where;
  for (OdUInt8 octant = 0; octant < 8; ++octant)
    expectSameTree(a->childNode(octant), b->childNode(octant), where + "/" + std::to_string(octant));
}

class AgainstPlainRules : public VoxelInTempFolder, public ::testing::WithParamInterface<Cloud> {
 protected:
  void SetUp() override {
    VoxelInTempFolder::SetUp();
    m_voxel.setBox(GetParam().cube);
    Probe::points(m_builder).assign(GetParam().points.begin(), GetParam().points.end());
  }

  // The tree by the quick paths: insertion in spatial order, refinement from the insertion's list.
  void buildQuickly() {
    Probe::buildFinishedTree(m_builder);
  }

  OdRcsNodeOfMainOctree m_voxel;
  OdRcsVoxelBuilder m_builder{&m_voxel};
};

// Every point inserted from the root in index order, leaves refined by collecting them again and
// again, then collapsed; returns the number of nodes left.
OdUInt32 buildPlainly(OdRcsVoxelBuilder& plain, const Cloud& cloud) {
  Probe::points(plain).assign(cloud.points.begin(), cloud.points.end());
  Probe::makeRoot(plain, cloud.cube);
  for (OdUInt32 i = 0; i < cloud.points.size(); ++i) Probe::insertPoint(plain, i);
  OdRcsIntraNodeArray leaves;
  while (Probe::collectLeaves(plain, &OdRcsVoxelBuilder::hasSeveralPoints, leaves))
    for (OdRcsNodeOfIntraNodeTree* const leaf : leaves) Probe::refineLeaf(plain, leaf);
  return plain.collapseSingleChildren();
}

TEST_P(AgainstPlainRules, inner_tree_is_the_one_of_plain_insertion_and_refinement) {
  buildQuickly();
  OdRcsNodeOfMainOctree voxel;
  voxel.setBox(GetParam().cube);
  OdRcsVoxelBuilder plain(&voxel);
  buildPlainly(plain, GetParam());
  expectSameTree(Probe::root(m_builder), Probe::root(plain), GetParam().name);
}

// About 16 points to a part, inserted, refined and collapsed on four threads.
TEST_P(AgainstPlainRules, inner_tree_built_in_parts_is_the_one_of_plain_insertion_and_refinement) {
  m_builder.setPartRunner(threadedParts(4), OdRcsVoxelBuilder::kNormalsPerPart, 16);
  const OdUInt32 nodesLeft = Probe::buildFinishedTree(m_builder);
  OdRcsNodeOfMainOctree voxel;
  voxel.setBox(GetParam().cube);
  OdRcsVoxelBuilder plain(&voxel);
  EXPECT_EQ(nodesLeft, buildPlainly(plain, GetParam()));
  expectSameTree(Probe::root(m_builder), Probe::root(plain), GetParam().name);
  Probe::orderPoints(m_builder);
  Probe::orderPoints(plain);
  EXPECT_EQ(Probe::innerNodeCount(m_builder), Probe::innerNodeCount(plain));
  EXPECT_EQ(Probe::keptCount(m_builder), Probe::keptCount(plain));
}

TEST_P(AgainstPlainRules, normals_are_those_of_a_search_with_every_cube_size) {
  buildQuickly();
  const OdUInt32 deepest = Probe::estimateNormals(m_builder);
  const OdRcsWorkPointArray& points = Probe::points(m_builder);
  OdRcsIntraNodeArray leaves;
  Probe::collectLeaves(m_builder, [](const OdRcsNodeOfIntraNodeTree* leaf) { return leaf->pointIndexCount() > 0; }, leaves);
  const double side = GetParam().cube.maxPoint().x - GetParam().cube.minPoint().x;
  const double cell = side / std::pow(2.0, deepest - 1.0);
  for (const OdRcsNodeOfIntraNodeTree* leaf : leaves) {
    const OdUInt32 k = leaf->pointIndex(0);
    const OdRcsWorkPoint& p = points[k];
    if (leaves.size() < 9) {
      EXPECT_EQ(p.normalIndex, 0) << k;
      continue;
    }
    ASSERT_EQ(static_cast<OdUInt16>(p.normalIndex), plainNormalIndex(m_builder, points, p, cell))
        << GetParam().name << " point " << k;
  }
}

// The build in memory drops the tree once copied flat: its ordering is the one of the tree standing.
TEST_P(AgainstPlainRules, ordering_after_the_tree_is_dropped_matches_the_standing_trees) {
  Probe::thinAndOrder(m_builder);
  OdRcsNodeOfMainOctree voxel;
  voxel.setBox(GetParam().cube);
  OdRcsVoxelBuilder walking(&voxel);
  Probe::points(walking).assign(GetParam().points.begin(), GetParam().points.end());
  Probe::buildFinishedTree(walking);
  Probe::orderPoints(walking);

  EXPECT_EQ(m_voxel.levels(), voxel.levels());
  EXPECT_EQ(m_voxel.innerNodeCounts(), voxel.innerNodeCounts());
  EXPECT_EQ(m_voxel.leafCounts(), voxel.leafCounts());
  EXPECT_EQ(m_voxel.numPoints(), voxel.numPoints());
  EXPECT_EQ(Probe::innerNodeCount(m_builder), Probe::innerNodeCount(walking));
  ASSERT_EQ(Probe::keptCount(m_builder), Probe::keptCount(walking));
  // The stored order is random; the points stored are the same.
  const auto positions = [](const OdRcsWorkPointArray& points, OdUInt32 count) {
    std::vector<std::tuple<double, double, double>> out;
    for (OdUInt32 i = 0; i < count; ++i) out.emplace_back(points[i].x, points[i].y, points[i].z);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(positions(*Probe::orderedPoints(m_builder), Probe::keptCount(m_builder)),
            positions(*Probe::orderedPoints(walking), Probe::keptCount(walking)));
}

// A point's descent may resume at a node only when the descent from the root passes it.
TEST_P(AgainstPlainRules, resumed_descent_starts_only_at_nodes_on_the_path_from_the_root) {
  buildQuickly();
  const OdRcsNodeOfIntraNodeTree* const root = Probe::root(m_builder);
  std::vector<const OdRcsNodeOfIntraNodeTree*> nodes{root};
  for (std::size_t head = 0; head < nodes.size(); ++head)
    for (OdUInt8 octant = 0; octant < 8; ++octant)
      if (const OdRcsNodeOfIntraNodeTree* child = nodes[head]->childNode(octant)) nodes.push_back(child);
  // Some of the points, and corners of cells with points just beside them.
  const std::vector<OdRcsWorkPoint>& points = GetParam().points;
  std::vector<OdRcsWorkPoint> probes(points.begin(), points.begin() + std::min<std::size_t>(points.size(), 400));
  const std::size_t step = nodes.size() / 300 + 1;
  for (std::size_t i = 0; i < nodes.size(); i += step) {
    const OdGePoint3d& lo = nodes[i]->box().minPoint();
    const OdGePoint3d& hi = nodes[i]->box().maxPoint();
    probes.push_back(at(lo.x, lo.y, lo.z));
    probes.push_back(at(hi.x, hi.y, hi.z));
    probes.push_back(at(std::nextafter(lo.x, -1e300), lo.y, hi.z));
    probes.push_back(at(hi.x, std::nextafter(hi.y, 1e300), std::nextafter(lo.z, -1e300)));
  }
  for (const OdRcsWorkPoint& p : probes) {
    // The plain descent's path, as far as the tree goes.
    std::vector<const OdRcsNodeOfIntraNodeTree*> path{root};
    while (!path.back()->isLeaf()) {
      OdGeExtents3d octantBox;
      const OdUInt8 octant = OdRcsOctreeNode::childOctant(path.back()->box(), p.x, p.y, p.z, octantBox);
      const OdRcsNodeOfIntraNodeTree* const next = path.back()->childNode(octant);
      if (next == nullptr) break;
      path.push_back(next);
    }
    for (const OdRcsNodeOfIntraNodeTree* n : nodes) {
      if (!Probe::admits(m_builder, n, p)) continue;
      ASSERT_NE(std::find(path.begin(), path.end(), n), path.end())
          << GetParam().name << ": (" << p.x << ", " << p.y << ", " << p.z << ") admitted at depth " << n->depth();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clouds, AgainstPlainRules, ::testing::ValuesIn(clouds()),
                         [](const ::testing::TestParamInfo<Cloud>& info) { return info.param.name; });

}  // namespace
