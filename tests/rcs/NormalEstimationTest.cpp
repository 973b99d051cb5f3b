#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <new>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FailingAllocation.h"
#include "FlatIntraNodeTree.h"
#include "NormalIndex.h"
#include "PlainNormalIndex.h"
#include "PlainRules.h"
#include "PlaneFit.h"
#include "VoxelBuilder.h"
#include "VoxelBuilderProbe.h"
#include "VoxelFixture.h"

namespace {

// --- solveEigenJacobi ---

TEST(SolveEigenJacobi, diagonal_matrix_needs_no_sweep) {
  OdRcsMatrix3 a = {{3.0, 5e-11, -9e-11}, {5e-11, 1.0, 1e-11}, {-9e-11, 1e-11, 2.0}};
  OdRcsMatrix3 v;
  double e0, e1, e2;
  solveEigenJacobi(a, v, e0, e1, e2);
  EXPECT_EQ(e0, 3.0);
  EXPECT_EQ(e1, 1.0);
  EXPECT_EQ(e2, 2.0);
  EXPECT_EQ(a[0][1], 5e-11);  // untouched
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(v[i][j], i == j ? 1.0 : 0.0);
}

TEST(SolveEigenJacobi, one_rotation_diagonalises_a_two_by_two_block) {
  OdRcsMatrix3 a = {{2.0, 1.0, 0.0}, {1.0, 2.0, 0.0}, {0.0, 0.0, 5.0}};
  OdRcsMatrix3 v;
  double e0, e1, e2;
  solveEigenJacobi(a, v, e0, e1, e2);
  // theta = 0, t = 1: the diagonal becomes 2 - 1 and 2 + 1.
  EXPECT_DOUBLE_EQ(e0, 1.0);
  EXPECT_DOUBLE_EQ(e1, 3.0);
  EXPECT_EQ(e2, 5.0);
  const double r = 1.0 / std::sqrt(2.0);
  EXPECT_DOUBLE_EQ(v[0][0], r);
  EXPECT_DOUBLE_EQ(v[1][0], -r);
  EXPECT_DOUBLE_EQ(v[0][1], r);
  EXPECT_DOUBLE_EQ(v[1][1], r);
}

TEST(SolveEigenJacobi, columns_are_orthonormal_eigenvectors_of_a_full_matrix) {
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  for (int trial = 0; trial < 50; ++trial) {
    OdRcsMatrix3 original;
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j) original[i][j] = original[j][i] = value(engine);
    OdRcsMatrix3 a;
    std::copy(&original[0][0], &original[0][0] + 9, &a[0][0]);
    OdRcsMatrix3 v;
    double e[3];
    solveEigenJacobi(a, v, e[0], e[1], e[2]);
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 3; ++i) {
        double av = 0.0;
        for (int j = 0; j < 3; ++j) av += original[i][j] * v[j][k];
        // sqrt(theta^2 + 1) - theta cancels for large theta: not better than about 1e-8.
        EXPECT_NEAR(av, e[k] * v[i][k], 1e-7);
      }
      for (int m = 0; m < 3; ++m) {
        double dot = 0.0;
        for (int i = 0; i < 3; ++i) dot += v[i][k] * v[i][m];
        EXPECT_NEAR(dot, k == m ? 1.0 : 0.0, 1e-12);
      }
    }
  }
}

TEST(SolveEigenJacobi, a_vanishing_off_diagonal_entry_gives_no_nan) {
  OdRcsMatrix3 a = {{1.0, 1e-300, 0.0}, {1e-300, 2e10, 0.5}, {0.0, 0.5, 1.0}};
  OdRcsMatrix3 v;
  double e0, e1, e2;
  solveEigenJacobi(a, v, e0, e1, e2);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(v[i][j]));
  EXPECT_TRUE(std::isfinite(e0) && std::isfinite(e1) && std::isfinite(e2));
}

struct SmallestCase {
  double e0, e1, e2;
  int index;
};

class SmallestEigenvalue : public ::testing::TestWithParam<SmallestCase> {};

TEST_P(SmallestEigenvalue, resolves_ties_as_the_plane_fit_does) {
  const SmallestCase& c = GetParam();
  EXPECT_EQ(smallestEigenvalueIndex(c.e0, c.e1, c.e2), c.index);
}

INSTANTIATE_TEST_SUITE_P(Ties, SmallestEigenvalue,
                         ::testing::Values(SmallestCase{1, 2, 3, 0}, SmallestCase{2, 1, 3, 1},
                                           SmallestCase{3, 2, 1, 2}, SmallestCase{1, 1, 2, 0},
                                           SmallestCase{1, 2, 1, 2}, SmallestCase{2, 1, 1, 2},
                                           SmallestCase{1, 1, 1, 2}));

// --- fitPlane ---

struct GridCase {
  int flatAxis;
  OdGeVector3d normal;
};

class FitPlaneOnGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(FitPlaneOnGrid, takes_the_cross_product_of_the_other_eigenvectors) {
  std::vector<OdGePoint3d> grid;
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j) {
      double c[3] = {0.0, 0.0, 0.0};
      int k = 0;
      for (int axis = 0; axis < 3; ++axis) c[axis] = axis == GetParam().flatAxis ? 0.0 : (k++ == 0 ? i : j) * 0.5;
      grid.emplace_back(c[0], c[1], c[2]);
    }
  const OdGePlane plane = fitPlane(grid.data(), static_cast<OdUInt32>(grid.size()));
  EXPECT_EQ(plane.normal(), GetParam().normal);
}

// No orientation step: the plane y = 0 gets the normal along -y.
INSTANTIATE_TEST_SUITE_P(AxisPlanes, FitPlaneOnGrid,
                         ::testing::Values(GridCase{2, OdGeVector3d(0, 0, 1)}, GridCase{0, OdGeVector3d(1, 0, 0)},
                                           GridCase{1, OdGeVector3d(0, -1, 0)}));

TEST(FitPlane, passes_through_the_mean_of_a_tilted_noisy_plane) {
  std::mt19937 engine(3);
  std::uniform_real_distribution<double> along(-1.0, 1.0);
  std::normal_distribution<double> noise(0.0, 1e-4);
  const OdGeVector3d n = OdGeVector3d(1.0, -2.0, 3.0).normal();
  const OdGeVector3d u = n.crossProduct(OdGeVector3d::kXAxis).normal();
  const OdGeVector3d w = n.crossProduct(u);
  const OdGePoint3d origin(5.0, -3.0, 2.0);
  std::vector<OdGePoint3d> points;
  OdGeVector3d sum;
  for (int i = 0; i < 200; ++i) {
    points.push_back(origin + u * along(engine) + w * along(engine) + n * noise(engine));
    sum += points.back().asVector();
  }
  const OdGePlane plane = fitPlane(points.data(), static_cast<OdUInt32>(points.size()));
  EXPECT_NEAR(std::fabs(plane.normal().dotProduct(n)), 1.0, 1e-6);
  EXPECT_NEAR(plane.signedDistanceTo(OdGePoint3d::kOrigin + sum / 200.0), 0.0, 1e-12);
}

// Fits side by side must give each plane bit for bit as fitting it alone does, whatever
// the others need: more sweeps, fewer, none (already diagonal), or a degenerate set.
TEST(FitPlanes, each_plane_is_exactly_the_one_fit_plane_gives) {
  std::mt19937 engine(17);
  std::uniform_real_distribution<double> along(-0.05, 0.05);
  std::normal_distribution<double> noise(0.0, 0.002);
  std::uniform_int_distribution<int> size(9, 40);
  std::vector<std::vector<OdGePoint3d>> sets;
  for (int i = 0; i < 400; ++i) {
    const OdGeVector3d n = OdGeVector3d(along(engine), along(engine), 0.05).normal();
    const OdGeVector3d u = n.crossProduct(OdGeVector3d::kXAxis).normal();
    const OdGeVector3d w = n.crossProduct(u);
    const OdGePoint3d origin(512000.0 + 10.0 * along(engine), 5400000.0, 80.0);
    std::vector<OdGePoint3d> points;
    for (int k = size(engine); k > 0; --k)
      points.push_back(origin + u * along(engine) + w * along(engine) + n * noise(engine));
    sets.push_back(points);
  }
  sets.push_back(std::vector<OdGePoint3d>(9, OdGePoint3d(1.0, 2.0, 3.0)));  // one point nine times
  std::vector<OdGePoint3d> axisGrid;                                       // diagonal from the start
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axisGrid.emplace_back(0.5 * i, 0.5 * j, 1.0);
  sets.push_back(axisGrid);
  std::vector<OdGePoint3d> line;
  for (int i = 0; i < 12; ++i) line.emplace_back(0.1 * i, 0.2 * i, -0.05 * i);
  sets.push_back(line);
  std::shuffle(sets.begin(), sets.end(), engine);

  const auto same = [](const OdGePlane& a, const OdGePlane& b) {
    double ac[4], bc[4];
    a.getCoefficients(ac[0], ac[1], ac[2], ac[3]);
    b.getCoefficients(bc[0], bc[1], bc[2], bc[3]);
    return std::memcmp(ac, bc, sizeof ac) == 0;
  };
  // Groups of every size, over every set in turn.
  for (std::size_t i = 0; i + kMostPlanesAtOnce <= sets.size(); ++i) {
    const int count = 1 + static_cast<int>(i % kMostPlanesAtOnce);
    const OdGePoint3d* group[kMostPlanesAtOnce];
    OdUInt32 counts[kMostPlanesAtOnce];
    OdGePlane planes[kMostPlanesAtOnce];
    for (int k = 0; k < count; ++k) {
      group[k] = sets[i + k].data();
      counts[k] = static_cast<OdUInt32>(sets[i + k].size());
    }
    fitPlanes(group, counts, planes, count);
    for (int k = 0; k < count; ++k) EXPECT_TRUE(same(planes[k], fitPlane(group[k], counts[k]))) << i << " " << k;
  }
}

// --- neighbours and normals on a built tree ---

class NormalEstimation : public VoxelInTempFolder {
 protected:
  // Loads the points into a builder and builds, refines and collapses its tree.
  void prepare(const std::vector<OdRcsWorkPoint>& points, double side = 2.25,
               const OdGePoint3d& corner = OdGePoint3d(0, 0, 0)) {
    m_voxel.setBox(cubeAt(corner, side));
    OdRcsVoxelBuilderProbe::points(m_builder).assign(points.begin(), points.end());
    OdRcsVoxelBuilderProbe::buildFinishedTree(m_builder);
  }

  // A plane, a dense patch on it and a few points scattered through the voxel.
  static std::vector<OdRcsWorkPoint> mixedCloud() {
    std::mt19937 engine(29);
    std::uniform_real_distribution<double> anywhere(0.0, 2.25);
    std::uniform_real_distribution<double> patch(1.0, 1.06);
    std::normal_distribution<double> noise(0.0, 0.003);
    std::vector<OdRcsWorkPoint> points;
    for (int i = 0; i < 4000; ++i) {
      const double x = anywhere(engine), y = anywhere(engine);
      points.push_back(workPoint(x, y, 0.8 + 0.3 * x - 0.1 * y + noise(engine)));
    }
    for (int i = 0; i < 1500; ++i) {
      const double x = patch(engine), y = patch(engine);
      points.push_back(workPoint(x, y, 0.8 + 0.3 * x - 0.1 * y + noise(engine)));
    }
    for (int i = 0; i < 60; ++i) points.push_back(workPoint(anywhere(engine), anywhere(engine), anywhere(engine)));
    return points;
  }

  // A dense floor at one height, 0.6 m wide, in a voxel of side (of a few hundred metres): the
  // whole patch lies in one or two columns of the voxel's side.
  static std::vector<OdRcsWorkPoint> denseFloor(double side) {
    std::mt19937 engine(37);
    std::uniform_real_distribution<double> along(0.0, 0.6);
    std::vector<OdRcsWorkPoint> points;
    for (int i = 0; i < 4000; ++i) points.push_back(workPoint(side * 0.3 + along(engine), side * 0.4 + along(engine), side * 0.2));
    return points;
  }

  // A scan from a point 1.6 m above a floor in the corner of two walls: the density on each
  // falls with the square of the distance from the scanner, so columns near it hold many points.
  static std::vector<OdRcsWorkPoint> falloffScan(double side) {
    std::mt19937 engine(47);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const OdGePoint3d scanner(side * 0.25, side * 0.25, side * 0.1 + 1.6);
    std::vector<OdRcsWorkPoint> points;
    for (int i = 0; i < 6000; ++i) {
      // On a plane, a density falling with the square of the distance is uniform in log r.
      const double r = 0.02 * std::pow(side * 0.2 / 0.02, unit(engine));
      const double angle = 2.0 * 3.141592653589793 * unit(engine);
      const double a = r * std::cos(angle), b = std::fabs(r * std::sin(angle));
      if (i % 3 == 0)
        points.push_back(workPoint(scanner.x + a, scanner.y - 1.0, scanner.z + std::min(b, side * 0.5)));  // a wall
      else
        points.push_back(workPoint(scanner.x + a, scanner.y - 1.0 + b, side * 0.1));  // the floor
    }
    return points;
  }

  OdInt16 normalOf(std::size_t i) { return OdRcsVoxelBuilderProbe::points(m_builder)[i].normalIndex; }

  OdRcsNodeOfMainOctree m_voxel;
  OdRcsVoxelBuilder m_builder{&m_voxel};
};

TEST_F(NormalEstimation, gathers_exactly_the_points_inside_the_cube_with_tolerance) {
  std::mt19937 engine(11);
  std::uniform_real_distribution<double> coordinate(0.0, 2.25);
  std::vector<OdRcsWorkPoint> points;
  for (int i = 0; i < 3000; ++i) points.push_back(workPoint(coordinate(engine), coordinate(engine), coordinate(engine)));
  points.push_back(workPoint(1.0, 1.0, 1.0));
  points.push_back(workPoint(1.2 + 0.5e-10, 1.1, 1.1));  // outside by less than the tolerance
  points.push_back(workPoint(1.2 + 2e-10, 0.9, 0.9));    // outside by more
  prepare(points);
  // Points that shared a fine cell with another may have been dropped: only kept ones count.
  OdRcsIntraNodeArray leaves;
  OdRcsVoxelBuilderProbe::collectLeaves(m_builder, [](const OdRcsNodeOfIntraNodeTree*) { return true; }, leaves);
  std::set<OdUInt32> kept;
  for (const OdRcsNodeOfIntraNodeTree* leaf : leaves) kept.insert(leaf->pointIndices().begin(), leaf->pointIndices().end());

  const auto inside = [](const OdRcsWorkPoint& p, const OdGeExtents3d& c) {
    const double tol = 1e-10;
    return p.x + tol >= c.minPoint().x && p.y + tol >= c.minPoint().y && p.z + tol >= c.minPoint().z &&
           c.maxPoint().x >= p.x - tol && c.maxPoint().y >= p.y - tol && c.maxPoint().z >= p.z - tol;
  };
  std::vector<OdGeExtents3d> cubes = {OdGeExtents3d(OdGePoint3d(0.8, 0.8, 0.8), OdGePoint3d(1.2, 1.2, 1.2))};
  for (int i = 0; i < 40; ++i) {
    const double x = coordinate(engine), y = coordinate(engine), z = coordinate(engine), u = coordinate(engine) / 8;
    cubes.emplace_back(OdGePoint3d(x - u, y - u, z - u), OdGePoint3d(x + u, y + u, z + u));
  }
  const OdRcsWorkPointArray& loaded = OdRcsVoxelBuilderProbe::points(m_builder);
  for (const OdGeExtents3d& cube : cubes) {
    OdArray<OdUInt32> found;
    plainGatherNeighbours(m_builder, found, cube);
    std::vector<OdUInt32> expected;
    for (const OdUInt32 i : kept)
      if (inside(loaded[i], cube)) expected.push_back(i);
    std::vector<OdUInt32> got(found.begin(), found.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }
  OdArray<OdUInt32> found;
  plainGatherNeighbours(m_builder, found, cubes[0]);
  const OdUInt32 n = static_cast<OdUInt32>(points.size());
  EXPECT_TRUE(found.contains(n - 2));
  EXPECT_FALSE(found.contains(n - 1));
}

TEST_F(NormalEstimation, appends_to_the_list_it_is_given) {
  prepare({workPoint(0.1, 0.1, 0.1), workPoint(2.0, 2.0, 2.0)});
  OdArray<OdUInt32> found;
  found.append(99);
  plainGatherNeighbours(m_builder, found, cubeAt(OdGePoint3d(1.5, 1.5, 1.5), 0.7));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], 99u);
  EXPECT_EQ(found[1], 1u);
}

TEST_F(NormalEstimation, eight_points_get_no_normals) {
  std::vector<OdRcsWorkPoint> points;
  for (int i = 0; i < 8; ++i) points.push_back(workPoint(0.2 + 0.1 * i, 0.5, 1.0));
  prepare(points);
  EXPECT_GT(OdRcsVoxelBuilderProbe::estimateNormals(m_builder), 0u);
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(normalOf(i), 0);
}

TEST_F(NormalEstimation, nine_points_share_one_plane) {
  std::vector<OdRcsWorkPoint> points;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) points.push_back(workPoint(0.5 + 0.5 * i, 0.5 + 0.5 * j, 1.25));
  prepare(points);
  OdRcsVoxelBuilderProbe::estimateNormals(m_builder);
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(normalOf(i), 12141) << i;  // (0, 0, 1)
}

TEST_F(NormalEstimation, an_isolated_point_grows_its_cube_until_it_reaches_the_others) {
  std::vector<OdRcsWorkPoint> points;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) points.push_back(workPoint(0.1 + 0.004 * i, 0.1 + 0.004 * j, 0.3));
  points.push_back(workPoint(2.1, 2.1, 0.3));  // alone for nearly the whole voxel
  prepare(points);
  OdRcsVoxelBuilderProbe::estimateNormals(m_builder);
  EXPECT_EQ(normalOf(points.size() - 1), 12141);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) EXPECT_EQ(normalOf(i), 12141) << i;
}

TEST_F(NormalEstimation, normals_of_a_noisy_tilted_plane_follow_the_plane) {
  std::mt19937 engine(5);
  std::uniform_real_distribution<double> along(-0.7, 0.7);  // stays inside the voxel
  std::normal_distribution<double> noise(0.0, 0.0005);
  const OdGeVector3d n = OdGeVector3d(0.3, -0.2, 1.0).normal();
  const OdGeVector3d u = n.crossProduct(OdGeVector3d::kXAxis).normal();
  const OdGeVector3d w = n.crossProduct(u);
  const OdGePoint3d centre(1.125, 1.125, 1.125);
  std::vector<OdRcsWorkPoint> points;
  for (int i = 0; i < 5000; ++i) {
    const OdGePoint3d p = centre + u * along(engine) + w * along(engine) + n * noise(engine);
    points.push_back(workPoint(p.x, p.y, p.z));
  }
  prepare(points);
  OdRcsVoxelBuilderProbe::estimateNormals(m_builder);
  int near = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    float x, y, z;
    decodeNormal(static_cast<OdUInt16>(normalOf(i)), x, y, z);
    if (std::fabs(x * n.x + y * n.y + z * n.z) > 0.97) ++near;
  }
  EXPECT_GT(near, 4900);
}

TEST_F(NormalEstimation, flat_search_finds_what_the_tree_walk_finds_in_the_same_order) {
  prepare(mixedCloud());
  OdRcsFlatIntraNodeTree flat;
  flat.build(OdRcsVoxelBuilderProbe::root(m_builder), OdRcsVoxelBuilderProbe::points(m_builder));
  std::mt19937 engine(31);
  std::uniform_real_distribution<double> coordinate(0.0, 2.25);
  std::uniform_real_distribution<double> halfSide(0.0005, 0.3);
  std::uniform_int_distribution<OdUInt32> slot(0, flat.pointCount() - 1);
  for (int i = 0; i < 300; ++i) {
    // Cubes around kept points, and anywhere, searched from near and from far leaves.
    const OdUInt32 from = slot(engine);
    const OdGePoint3d c = i % 2 ? flat.position(from) : OdGePoint3d(coordinate(engine), coordinate(engine), coordinate(engine));
    const double u = halfSide(engine);
    const OdGePoint3d q(c.x - u, c.y - u, c.z - u), Q(c.x + u, c.y + u, c.z + u);
    OdArray<OdUInt32> walked;
    plainGatherNeighbours(m_builder, walked, OdGeExtents3d(q, Q));
    OdArray<OdUInt32> slots;
    gatherInSlotOrder(flat, slots, i % 3 ? from : slot(engine), q, Q);
    std::vector<OdUInt32> found;
    for (const OdUInt32 s : slots) found.push_back(flat.pointIndex(s));
    ASSERT_EQ(found, std::vector<OdUInt32>(walked.begin(), walked.end())) << i;
  }
}

// Memory that runs out while a search makes the walk's copy of the tree leaves no half copy: the
// next search copies again and finds what a copy that never failed finds. Every allocation of the
// copy fails in turn, until one copy needs no more than were allowed.
TEST_F(NormalEstimation, a_copy_of_the_tree_that_runs_out_of_memory_leaves_no_half_copy) {
  prepare(mixedCloud());
  const OdRcsNodeOfIntraNodeTree* const root = OdRcsVoxelBuilderProbe::root(m_builder);
  const OdRcsWorkPointArray& loaded = OdRcsVoxelBuilderProbe::points(m_builder);
  OdRcsFlatIntraNodeTree whole;
  whole.build(root, loaded);
  const OdUInt32 from = whole.pointCount() / 2;
  const OdGePoint3d& c = whole.position(from);
  const OdGePoint3d q(c.x - 0.2, c.y - 0.2, c.z - 0.2), Q(c.x + 0.2, c.y + 0.2, c.z + 0.2);
  OdArray<OdUInt32> expected;
  gatherInSlotOrder(whole, expected, from, q, Q);
  ASSERT_GT(expected.size(), 1u);
  bool failed = true;
  for (long allowed = 0; failed; ++allowed) {
    OdRcsFlatIntraNodeTree flat;
    flat.build(root, loaded);
    OdArray<OdRcsFlatIntraNodeTree::KeptPoint> found;
    OdArray<OdUInt32> queue;
    found.reserve(loaded.size());
    queue.resize(1024);
    {
      const FailingAllocation failing(allowed);
      try {
        flat.gatherAnyOrder(found, from, q, Q, queue);
      } catch (const std::bad_alloc&) {
      } catch (const OdError& error) {
        ASSERT_EQ(error.code(), eOutOfMemory);
      }
      failed = failing.failed();
    }
    OdArray<OdUInt32> got;
    gatherInSlotOrder(flat, got, from, q, Q);
    ASSERT_EQ(got, expected) << "the copy failed after " << allowed << " allocations";
  }
}

// The column index must find what the walk finds, in the same order: near and far from the
// origin (where the tolerance is below a coordinate's rounding step), across a power of two
// (where that step changes), with points and cube faces on cell faces and a rounding step
// away from them, with points outside the voxel's cube, which lie outside their cells, and
// with dense patches in large voxels, where columns hold far more points than a cube.
enum class Cloud { kMixed, kFaces, kFloor, kFalloff };

struct ColumnCase {
  const char* name;
  OdGePoint3d corner;
  double side;
  Cloud cloud;
  bool someOutside;  // a few points just outside the cube: the walk must decide
};

class ColumnSearch : public NormalEstimation, public ::testing::WithParamInterface<ColumnCase> {
 protected:
  // Builds the tree of the case's cloud, drawing its points from engine.
  void prepareCloud(std::mt19937& engine) {
    const ColumnCase& c = GetParam();
    std::vector<OdRcsWorkPoint> points;
    const auto at = [&](double x, double y, double z) {
      return workPoint(c.corner.x + x, c.corner.y + y, c.corner.z + z);
    };
    if (c.cloud == Cloud::kFaces) {
      std::uniform_int_distribution<int> face(0, 64);
      for (int i = 0; i < 3000; ++i)
        points.push_back(at(face(engine) * c.side / 64, face(engine) * c.side / 64, face(engine) * c.side / 64));
    } else if (c.cloud == Cloud::kMixed) {
      for (const OdRcsWorkPoint& p : mixedCloud()) points.push_back(at(p.x * c.side / 2.25, p.y * c.side / 2.25, p.z * c.side / 2.25));
    } else {
      for (const OdRcsWorkPoint& p : c.cloud == Cloud::kFloor ? denseFloor(c.side) : falloffScan(c.side))
        points.push_back(at(p.x, p.y, p.z));
    }
    if (c.someOutside)
      for (int i = 0; i < 5; ++i) points.push_back(at(c.side * (1.004 + 0.001 * i), c.side * 0.5, c.side * 0.1 * i));
    prepare(points, c.side, c.corner);
  }
};

TEST_P(ColumnSearch, finds_what_the_walk_finds_in_the_same_order) {
  const ColumnCase& c = GetParam();
  std::mt19937 engine(41);
  prepareCloud(engine);
  const OdRcsWorkPointArray& loaded = OdRcsVoxelBuilderProbe::points(m_builder);
  OdRcsFlatIntraNodeTree walked, indexed;
  walked.build(OdRcsVoxelBuilderProbe::root(m_builder), loaded);
  indexed.build(OdRcsVoxelBuilderProbe::root(m_builder), loaded);
  const double cell = c.side / std::pow(2.0, walked.deepestLevel() - 1.0);
  std::uniform_int_distribution<OdUInt32> slot(0, walked.pointCount() - 1);
  std::vector<OdUInt32> outside;  // searched around often, where cubes can miss their cells
  for (OdUInt32 k = 0; k < walked.pointCount(); ++k)
    if (walked.position(k).x > c.corner.x + c.side) outside.push_back(k);
  std::uniform_int_distribution<int> steps(-3, 3);
  std::uniform_real_distribution<double> fraction(0.0, 1.0);
  for (const double unit : {cell, cell * 16, c.side}) {
    indexed.indexColumns(unit);
    EXPECT_EQ(indexed.columnsPerAxis() == 0, c.someOutside) << unit;
    for (int i = 0; i < 2000; ++i) {
      const OdUInt32 from = i % 4 == 0 && !outside.empty() ? outside[i / 4 % outside.size()] : slot(engine);
      const OdGePoint3d& p = walked.position(from);
      OdGePoint3d q, Q;
      if (i % 2 == 0) {
        // Around a point, with the half-sides of the normal estimation.
        const double u = cell * std::pow(2.0, i % 14 / 2);
        q = OdGePoint3d(p.x - u, p.y - u, p.z - u);
        Q = OdGePoint3d(p.x + u, p.y + u, p.z + u);
      } else {
        // Faces on or a few rounding steps or tolerances off another point's coordinates.
        const OdGePoint3d& o = walked.position(slot(engine));
        const auto near = [&](double v) {
          const int n = steps(engine);
          if (i % 3 == 0) return v + n * OdRcsFlatIntraNodeTree::kTolerance * 0.75;
          for (int k = 0; k < std::abs(n); ++k) v = std::nextafter(v, n > 0 ? HUGE_VAL : -HUGE_VAL);
          return v;
        };
        const double u = cell * 4 * fraction(engine);
        q = OdGePoint3d(near(std::min(o.x, p.x - u)), near(std::min(o.y, p.y - u)), near(std::min(o.z, p.z - u)));
        Q = OdGePoint3d(near(std::max(o.x, p.x + u)), near(std::max(o.y, p.y + u)), near(std::max(o.z, p.z + u)));
      }
      OdArray<OdUInt32> expected, got, unordered;
      gatherInSlotOrder(walked, expected, from, q, Q);
      gatherInSlotOrder(indexed, got, from, q, Q);
      ASSERT_EQ(got, expected) << c.name << " unit " << unit << " query " << i;
      // Appended after what the list held, each with its position.
      OdArray<OdRcsFlatIntraNodeTree::KeptPoint> found;
      found.push_back({OdGePoint3d(1, 2, 3), 7});
      OdArray<OdUInt32> queue;
      indexed.gatherAnyOrder(found, from, q, Q, queue);
      ASSERT_EQ(found.size(), expected.size() + 1);
      ASSERT_EQ(found[0].slot, 7u);
      for (std::size_t k = 1; k < found.size(); ++k) ASSERT_EQ(found[k].position, walked.position(found[k].slot));
      found.erase(found.begin());
      OdArray<OdGePoint3d> positions;
      OdRcsFlatIntraNodeTree::positionsInSlotOrder(found, positions);
      ASSERT_EQ(positions.size(), expected.size());
      for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(positions[k], walked.position(expected[k])) << c.name << " " << i;
    }
  }
}

// Before any search has walked the tree, a cube over more columns than a search usually reads
// is still looked up in the columns, as long as their number stays below the kept points'.
TEST_P(ColumnSearch, cubes_over_many_columns_find_what_the_walk_finds_before_any_walk) {
  const ColumnCase& c = GetParam();
  if (c.someOutside) return;  // no columns: every search walks
  std::mt19937 engine(53);
  prepareCloud(engine);
  const OdRcsWorkPointArray& loaded = OdRcsVoxelBuilderProbe::points(m_builder);
  OdRcsFlatIntraNodeTree walked;
  walked.build(OdRcsVoxelBuilderProbe::root(m_builder), loaded);
  OdGeExtents3d occupied;
  for (OdUInt32 k = 0; k < walked.pointCount(); ++k) occupied.addPoint(walked.position(k));
  const double cell = c.side / std::pow(2.0, walked.deepestLevel() - 1.0);
  std::uniform_int_distribution<OdUInt32> slot(0, walked.pointCount() - 1);
  std::uniform_real_distribution<double> across(8.0, 14.0);
  for (int round = 0; round < 40; ++round) {
    // A fresh copy for every few cubes, so that the columns' allowance is not spent.
    OdRcsFlatIntraNodeTree indexed;
    indexed.build(OdRcsVoxelBuilderProbe::root(m_builder), loaded);
    indexed.indexColumns(cell);
    ASSERT_GT(indexed.columnsPerAxis(), 0u);
    const OdGeVector3d extent = occupied.maxPoint() - occupied.minPoint();
    const double width = std::max(extent.x, extent.y) / indexed.columnsPerAxis();
    for (int i = 0; i < 3; ++i) {
      const OdUInt32 from = slot(engine);
      const OdGePoint3d& p = walked.position(from);
      // From 17 to 29 columns along each axis: more than a search usually reads.
      const double u = width * across(engine);
      const OdGePoint3d q(p.x - u, p.y - u, p.z - u), Q(p.x + u, p.y + u, p.z + u);
      OdArray<OdUInt32> expected, got;
      gatherInSlotOrder(walked, expected, from, q, Q);
      gatherInSlotOrder(indexed, got, from, q, Q);
      ASSERT_EQ(got, expected) << c.name << " round " << round << " cube " << i;
    }
  }
}

TEST(PositionsInSlotOrder, puts_the_positions_of_distinct_slots_in_slot_order_at_every_length) {
  std::mt19937 engine(43);
  for (const std::size_t length : {0, 1, 2, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 128, 129, 200}) {
    std::vector<OdUInt32> values(length);
    for (std::size_t i = 0; i < length; ++i) values[i] = static_cast<OdUInt32>(i * 7919 % 100003);
    if (length > 0) values.back() = ~OdUInt32(0) - 1;  // the largest a slot can be next to the padding
    std::shuffle(values.begin(), values.end(), engine);
    const auto positionOf = [](OdUInt32 slot) { return OdGePoint3d(slot, -0.5 * slot, slot % 7); };
    OdArray<OdRcsFlatIntraNodeTree::KeptPoint> found;
    for (const OdUInt32 slot : values) found.push_back({positionOf(slot), slot});
    OdArray<OdGePoint3d> positions(3, OdGePoint3d(9, 9, 9));  // whatever it held goes
    OdRcsFlatIntraNodeTree::positionsInSlotOrder(found, positions);
    std::sort(values.begin(), values.end());
    ASSERT_EQ(positions.size(), length);
    for (std::size_t k = 0; k < length; ++k) EXPECT_EQ(positions[k], positionOf(values[k])) << length << " " << k;
  }
}

// Just above a power of two, a point can pass the cube test while lying below the lower face
// less the tolerance: the walk leaves it out when its cell ends there, and so must the columns.
TEST_F(NormalEstimation, column_search_leaves_out_a_point_that_rounding_alone_puts_in_the_cube) {
  const double r = 31.999999999900005;
  const OdGePoint3d q(32.00000000000001, 0.5, 0.5), Q(33.0, 1.5, 1.5);
  ASSERT_TRUE(OdRcsFlatIntraNodeTree::isInside(OdGePoint3d(r, 1.0, 1.0), q, Q));
  ASSERT_LT(r, q.x - OdRcsFlatIntraNodeTree::kTolerance);
  std::vector<OdRcsWorkPoint> points = {workPoint(r, 1.0, 1.0)};
  for (int i = 0; i < 20; ++i) points.push_back(workPoint(r - 0.1 * i - 0.05, 0.1 * i, 1.0));
  prepare(points, 4.0, OdGePoint3d(r - 4.0, -1.0, -1.0));  // the point on the voxel's upper x face
  OdRcsFlatIntraNodeTree flat;
  flat.build(OdRcsVoxelBuilderProbe::root(m_builder), OdRcsVoxelBuilderProbe::points(m_builder));
  OdArray<OdUInt32> walked, indexed;
  gatherInSlotOrder(flat, walked, 0, q, Q);
  flat.indexColumns(0.01);
  ASSERT_GT(flat.columnsPerAxis(), 0u);
  gatherInSlotOrder(flat, indexed, 0, q, Q);
  EXPECT_TRUE(walked.isEmpty());
  EXPECT_EQ(indexed, walked);
}

// The column scan compares against bounds worked out once per cube: each must be the very
// first coordinate the tolerance test passes, also where the tolerance is far below or above
// the coordinate's rounding step, and a cube's bounds must pass exactly the points isInside passes.
TEST(CubeBounds, bounds_are_where_the_tolerance_test_starts_to_pass_and_pass_what_it_passes) {
  const double tol = OdRcsFlatIntraNodeTree::kTolerance;
  const double cases[] = {0.0, -0.0, 1.0, -1.0, 0.5, tol, -tol, 2 * tol, tol / 3, 1e-300, -1e-300,
                          4.9e-324, 32.00000000000001, 31.999999999900005, 524288.0, -524288.0000000001,
                          5.1e6 + 0.123456789, 1e15, -1e15, 1e300, -1e300, HUGE_VAL, -HUGE_VAL};
  for (const double q : cases) {
    const double t = OdRcsFlatIntraNodeTree::firstPassing(q);
    EXPECT_TRUE(t + tol >= q) << q;
    if (t != -HUGE_VAL) {
      EXPECT_FALSE(std::nextafter(t, -HUGE_VAL) + tol >= q) << q;
    }
  }
  EXPECT_TRUE(std::isnan(OdRcsFlatIntraNodeTree::firstPassing(std::nan(""))));

  std::mt19937 engine(71);
  std::uniform_int_distribution<int> steps(-3, 3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (const double scale : {1e-12, 1.0, 3e3, 5e6, 1e12}) {
    for (int i = 0; i < 2000; ++i) {
      const OdGePoint3d q(scale * unit(engine), scale * unit(engine), scale * unit(engine));
      const double u = scale * std::fabs(unit(engine));
      const OdGePoint3d Q(q.x + u, q.y + u, q.z + u);
      const OdRcsFlatIntraNodeTree::CubeBounds bounds(q, Q);
      // Points at and a few rounding steps or tolerances beside the faces, and the bounds themselves.
      const auto near = [&](double v) {
        const int n = steps(engine);
        if (i % 2 == 0) return v + n * tol * 0.5;
        for (int k = 0; k < std::abs(n); ++k) v = std::nextafter(v, n > 0 ? HUGE_VAL : -HUGE_VAL);
        return v;
      };
      const double xs[] = {q.x, Q.x, bounds.from.x, bounds.to.x};
      const double ys[] = {q.y, Q.y, bounds.from.y, bounds.to.y};
      const double zs[] = {q.z, Q.z, bounds.from.z, bounds.to.z};
      const OdGePoint3d r(near(xs[i % 4]), near(ys[(i / 4) % 4]), near(zs[(i / 16) % 4]));
      ASSERT_EQ(bounds.holds(r), OdRcsFlatIntraNodeTree::isInside(r, q, Q)) << scale << " " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clouds, ColumnSearch,
    ::testing::Values(ColumnCase{"origin", OdGePoint3d(0, 0, 0), 2.25, Cloud::kMixed, false},
                      ColumnCase{"far", OdGePoint3d(5.1e6, 4.2e6, 310.0), 2.25, Cloud::kMixed, false},
                      ColumnCase{"across_two_to_the_19", OdGePoint3d(524287.0, -524289.0, 3.0), 3.0, Cloud::kMixed, false},
                      ColumnCase{"faces", OdGePoint3d(0, 0, 0), 2.25, Cloud::kFaces, false},
                      ColumnCase{"faces_far", OdGePoint3d(1048575.0, 1e6, -7.0), 2.0, Cloud::kFaces, false},
                      ColumnCase{"outside", OdGePoint3d(0, 0, 0), 2.25, Cloud::kMixed, true},
                      ColumnCase{"floor_in_a_large_voxel", OdGePoint3d(-235.71, -235.71, -235.71), 235.71, Cloud::kFloor, false},
                      ColumnCase{"falloff_from_a_scanner", OdGePoint3d(-58.9275, 0.0, -58.9275), 58.9275, Cloud::kFalloff, false}),
    [](const ::testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.name); });

// Every point searched from the root with h = 1, 2, 4, ... until 9 are found, whether one loop
// computes the normals or parts of it run on several threads.
struct NormalsCase {
  const char* name;
  Cloud cloud;
  double side;
  int threads;  // 0: one loop on this thread
};

class NormalsOfClouds : public NormalEstimation, public ::testing::WithParamInterface<NormalsCase> {};

TEST_P(NormalsOfClouds, normals_match_a_plain_search_with_every_cube_size) {
  const NormalsCase& c = GetParam();
  const OdGePoint3d corner = c.cloud == Cloud::kMixed ? OdGePoint3d(0, 0, 0) : OdGePoint3d(-c.side, 0.0, -c.side);
  std::vector<OdRcsWorkPoint> points = c.cloud == Cloud::kMixed ? mixedCloud()
                                       : c.cloud == Cloud::kFloor ? denseFloor(c.side)
                                                                  : falloffScan(c.side);
  if (c.cloud != Cloud::kMixed)
    for (OdRcsWorkPoint& p : points) p = workPoint(corner.x + p.x, corner.y + p.y, corner.z + p.z);
  prepare(points, c.side, corner);
  if (c.threads > 0) m_builder.setPartRunner(threadedParts(c.threads), 500);
  const OdUInt32 deepest = OdRcsVoxelBuilderProbe::estimateNormals(m_builder);
  const OdRcsWorkPointArray& loaded = OdRcsVoxelBuilderProbe::points(m_builder);
  OdRcsIntraNodeArray leaves;
  OdRcsVoxelBuilderProbe::collectLeaves(m_builder, [](const OdRcsNodeOfIntraNodeTree*) { return true; }, leaves);
  const double cell = c.side / std::pow(2.0, deepest - 1.0);
  std::size_t checked = 0;
  for (const OdRcsNodeOfIntraNodeTree* leaf : leaves) {
    for (const OdUInt32 k : leaf->pointIndices()) {
      const OdRcsWorkPoint& p = loaded[k];
      ASSERT_EQ(static_cast<OdUInt16>(p.normalIndex),
                plainNormalIndex(m_builder, loaded, p, cell))
          << k;
      ++checked;
    }
  }
  EXPECT_GT(checked, points.size() * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Clouds, NormalsOfClouds,
    ::testing::Values(NormalsCase{"mixed", Cloud::kMixed, 2.25, 0}, NormalsCase{"mixed_in_parts", Cloud::kMixed, 2.25, 4},
                      NormalsCase{"floor_in_a_large_voxel", Cloud::kFloor, 235.71, 0},
                      NormalsCase{"floor_in_parts", Cloud::kFloor, 235.71, 4},
                      NormalsCase{"falloff_from_a_scanner", Cloud::kFalloff, 58.9275, 0},
                      NormalsCase{"falloff_in_parts", Cloud::kFalloff, 58.9275, 3}),
    [](const ::testing::TestParamInfo<NormalsCase>& info) { return std::string(info.param.name); });

}  // namespace
