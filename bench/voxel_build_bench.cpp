// The steps of one voxel's build on one thread: the inner tree (insertion, refinement,
// collapse) and the normals, on a terrain-like voxel (a gently rolling surface) and on a
// dense patch with a few scattered points, or on the voxels listed in the file named by
// VX_VOXEL_POINTS (per voxel a line "voxel COUNT X Y Z SIDE" with its cube's lowest corner
// and side, then COUNT lines "x y z"). Reports points per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <random>
#include <vector>

#include "VoxelBuilderProbe.h"

namespace {

constexpr double kSide = 6.705;  // a voxel of the terrain scene's octree

// Coordinates of a LAS file with millimetre scale.
double millimetres(double v) { return std::round(v * 1000.0) / 1000.0; }

OdRcsWorkPoint workPoint(double x, double y, double z) {
  OdRcsWorkPoint p{};
  p.x = millimetres(x);
  p.y = millimetres(y);
  p.z = millimetres(z);
  return p;
}

std::vector<OdRcsWorkPoint> terrain(int count) {
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> along(0.0, kSide);
  std::vector<OdRcsWorkPoint> points;
  for (int i = 0; i < count; ++i) {
    const double x = along(engine), y = along(engine);
    points.push_back(workPoint(x, y, 3.0 + 0.8 * std::sin(x * 0.7) * std::cos(y * 0.5)));
  }
  return points;
}

std::vector<OdRcsWorkPoint> patchAndScatter(int count) {
  std::mt19937 engine(8);
  std::uniform_real_distribution<double> anywhere(0.0, kSide);
  std::uniform_real_distribution<double> patch(2.0, 3.5);
  std::vector<OdRcsWorkPoint> points;
  for (int i = 0; i < count; ++i) {
    if (i % 50 == 0) {
      points.push_back(workPoint(anywhere(engine), anywhere(engine), anywhere(engine)));
    } else {
      const double x = patch(engine), y = patch(engine);
      points.push_back(workPoint(x, y, 3.0 + 0.2 * x + 0.1 * y));
    }
  }
  return points;
}

struct VoxelInput {
  OdGeExtents3d cube;
  std::vector<OdRcsWorkPoint> points;
};

std::vector<VoxelInput> listedVoxels() {
  std::vector<VoxelInput> voxels;
  const char* const path = std::getenv("VX_VOXEL_POINTS");
  if (path == nullptr) return voxels;
  std::ifstream in(path);
  std::string word;
  std::size_t count = 0;
  double x, y, z, side;
  while (in >> word >> count >> x >> y >> z >> side) {
    VoxelInput voxel{OdGeExtents3d(OdGePoint3d(x, y, z), OdGePoint3d(x + side, y + side, z + side)), {}};
    for (std::size_t i = 0; i < count && in >> x >> y >> z; ++i) voxel.points.push_back(workPoint(x, y, z));
    voxels.push_back(voxel);
  }
  return voxels;
}

const std::vector<VoxelInput> listed = listedVoxels();

// kind 0 and 1: the generated clouds; kind 2 + i: the i-th listed voxel.
VoxelInput input(int kind, int count) {
  if (kind >= 2) {
    if (static_cast<std::size_t>(kind - 2) < listed.size()) return listed[kind - 2];
  }
  return VoxelInput{OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(kSide, kSide, kSide)),
                    kind == 0 ? terrain(count) : patchAndScatter(count)};
}

struct PreparedVoxel {
  PreparedVoxel(int kind, int count) {
    const VoxelInput in = input(kind, count);
    voxel.setBox(in.cube);
    const std::vector<OdRcsWorkPoint>& points = in.points;
    OdRcsVoxelBuilderProbe::points(builder).assign(points.begin(), points.end());
    OdRcsVoxelBuilderProbe::buildFinishedTree(builder);
  }
  OdRcsNodeOfMainOctree voxel;
  OdRcsVoxelBuilder builder{&voxel};
};

void BM_InnerTree(benchmark::State& state) {
  const VoxelInput in = input(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::vector<OdRcsWorkPoint>& points = in.points;
  OdRcsNodeOfMainOctree voxel;
  voxel.setBox(in.cube);
  for (auto _ : state) {
    OdRcsVoxelBuilder builder(&voxel);
    OdRcsVoxelBuilderProbe::points(builder).assign(points.begin(), points.end());
    OdRcsVoxelBuilderProbe::buildFinishedTree(builder);
    benchmark::DoNotOptimize(OdRcsVoxelBuilderProbe::root(builder));
    OdRcsVoxelBuilderProbe::dropRefinedTree(builder);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void BM_Normals(benchmark::State& state) {
  PreparedVoxel prepared(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) OdRcsVoxelBuilderProbe::estimateNormals(prepared.builder);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(OdRcsVoxelBuilderProbe::points(prepared.builder).size()));
}

// Everything of a build but the files: tree, normals, depth structure and final order.
void BM_BuildInMemory(benchmark::State& state) {
  const VoxelInput in = input(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    OdRcsNodeOfMainOctree voxel;
    voxel.setBox(in.cube);
    OdRcsVoxelBuilder builder(&voxel);
    OdRcsVoxelBuilderProbe::points(builder).assign(in.points.begin(), in.points.end());
    OdRcsVoxelBuilderProbe::thinAndOrder(builder);
    benchmark::DoNotOptimize(voxel.numPoints());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.points.size()));
}

}  // namespace

BENCHMARK(BM_InnerTree)->ArgNames({"kind", "points"})->Args({0, 300000})->Args({0, 8000})->Args({0, 30000})->Args({1, 30000})->Args({2, 0})->Args({3, 0})->Args({4, 0})->Args({5, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Normals)->ArgNames({"kind", "points"})->Args({0, 8000})->Args({0, 30000})->Args({1, 30000})->Args({2, 0})->Args({3, 0})->Args({4, 0})->Args({5, 0})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_BuildInMemory)->ArgNames({"kind", "points"})->Args({0, 30000})->Args({1, 30000})->Args({2, 0})->Args({3, 0})->Args({4, 0})->Args({5, 0})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
