#include "SampleShapes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace vxsample {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMax16 = 65535.0;

uint16_t unitTo16(double unit) {
  return static_cast<uint16_t>(std::lround(std::clamp(unit, 0.0, 1.0) * kMax16));
}

// A value in [0, 1) from the top 53 bits of a mixed index.
double unitOf(uint64_t bits) { return static_cast<double>(bits >> 11) / 9007199254740992.0; }

int32_t toRaw(double value, double scale, double offset) {
  return static_cast<int32_t>(std::llround((value - offset) / scale));
}

}  // namespace

SamplePoint toSamplePoint(const LasSampleOptions& options, const Vec3& position) {
  SamplePoint p;
  p.X = toRaw(position.x, options.scale[0], options.offset[0]);
  p.Y = toRaw(position.y, options.scale[1], options.offset[1]);
  p.Z = toRaw(position.z, options.scale[2], options.offset[2]);
  return p;
}

PointGenerator planeGenerator(const LasSampleOptions& options, uint64_t count, const Vec3& corner,
                              double width, double depth) {
  const uint64_t side = std::max<uint64_t>(
      1, static_cast<uint64_t>(std::ceil(std::sqrt(static_cast<double>(count)))));
  return [options, side, corner, width, depth](uint64_t i) {
    const double u = side > 1 ? static_cast<double>(i % side) / static_cast<double>(side - 1) : 0.0;
    const double v = side > 1 ? static_cast<double>(i / side) / static_cast<double>(side - 1) : 0.0;
    SamplePoint p = toSamplePoint(options, {corner.x + u * width, corner.y + v * depth, corner.z});
    p.intensity = unitTo16(u);
    p.rgb[0] = unitTo16(0.3 + 0.4 * u);
    p.rgb[1] = unitTo16(0.5 + 0.3 * v);
    p.rgb[2] = unitTo16(0.2);
    return p;
  };
}

PointGenerator sphereGenerator(const LasSampleOptions& options, uint64_t count, const Vec3& centre,
                               double radius) {
  // Fibonacci lattice: even coverage without clustering at the poles.
  const double goldenAngle = kPi * (3.0 - std::sqrt(5.0));
  const double n = static_cast<double>(std::max<uint64_t>(count, 1));
  return [options, centre, radius, goldenAngle, n](uint64_t i) {
    const double nz = 1.0 - 2.0 * (static_cast<double>(i) + 0.5) / n;
    const double ring = std::sqrt(std::max(0.0, 1.0 - nz * nz));
    const double angle = goldenAngle * static_cast<double>(i);
    const double nx = ring * std::cos(angle);
    const double ny = ring * std::sin(angle);
    SamplePoint p = toSamplePoint(
        options, {centre.x + radius * nx, centre.y + radius * ny, centre.z + radius * nz});
    p.intensity = unitTo16((nz + 1.0) / 2.0);
    p.rgb[0] = unitTo16((nx + 1.0) / 2.0);
    p.rgb[1] = unitTo16((ny + 1.0) / 2.0);
    p.rgb[2] = unitTo16((nz + 1.0) / 2.0);
    return p;
  };
}

PointGenerator gridGenerator(const LasSampleOptions& options, uint32_t nx, uint32_t ny, uint32_t nz,
                             const Vec3& origin, double spacing) {
  const uint64_t sx = std::max<uint32_t>(nx, 1);
  const uint64_t sy = std::max<uint32_t>(ny, 1);
  const uint64_t sz = std::max<uint32_t>(nz, 1);
  return [options, sx, sy, sz, origin, spacing](uint64_t i) {
    const uint64_t ix = i % sx;
    const uint64_t iy = (i / sx) % sy;
    const uint64_t iz = i / (sx * sy);
    SamplePoint p = toSamplePoint(options, {origin.x + spacing * static_cast<double>(ix),
                                            origin.y + spacing * static_cast<double>(iy),
                                            origin.z + spacing * static_cast<double>(iz)});
    p.intensity = static_cast<uint16_t>(i);
    p.rgb[0] = unitTo16(static_cast<double>(ix) / static_cast<double>(sx));
    p.rgb[1] = unitTo16(static_cast<double>(iy) / static_cast<double>(sy));
    p.rgb[2] = unitTo16(static_cast<double>(iz) / static_cast<double>(sz));
    return p;
  };
}

PointGenerator concatenate(PointGenerator first, uint64_t firstCount, PointGenerator second) {
  return [first = std::move(first), firstCount, second = std::move(second)](uint64_t i) {
    return i < firstCount ? first(i) : second(i - firstCount);
  };
}

PointGenerator sphereOverPlane(const LasSampleOptions& options, uint64_t count, uint64_t onSphere, const Vec3& centre,
                               double radius, double side) {
  return concatenate(sphereGenerator(options, onSphere, centre, radius), onSphere,
                     planeGenerator(options, count - onSphere, {}, side, side));
}

uint64_t mixBits(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

namespace {

constexpr double kRoomWidth = 60.0;
constexpr double kRoomDepth = 40.0;
constexpr double kWallHeight = 4.0;
constexpr double kScannerHeight = 1.6;
constexpr uint64_t kFarReturns = 20;
const Vec3 kScanners[] = {{12.0, 14.0, kScannerHeight}, {30.0, 26.0, kScannerHeight}, {47.0, 17.0, kScannerHeight}};

// Where a ray from inside the room first meets the floor or a wall; false when it leaves over the walls.
bool roomHit(const Vec3& from, const Vec3& d, Vec3& hit) {
  double t = d.z < 0.0 ? -from.z / d.z : 1e300;
  if (d.x > 0.0) t = std::min(t, (kRoomWidth - from.x) / d.x);
  if (d.x < 0.0) t = std::min(t, -from.x / d.x);
  if (d.y > 0.0) t = std::min(t, (kRoomDepth - from.y) / d.y);
  if (d.y < 0.0) t = std::min(t, -from.y / d.y);
  hit = {from.x + t * d.x, from.y + t * d.y, std::max(0.0, from.z + t * d.z)};
  return hit.z <= kWallHeight;
}

// A direction spread evenly over the sphere, from two values in [0, 1).
Vec3 direction(double u, double v) {
  const double z = 2.0 * u - 1.0;
  const double ring = std::sqrt(std::max(0.0, 1.0 - z * z));
  return {ring * std::cos(2.0 * kPi * v), ring * std::sin(2.0 * kPi * v), z};
}

// Colour and intensity from the stored position alone: points the record's rounding puts at one
// place look alike, so a scan keeps the same content whichever of them its thinning keeps.
SamplePoint coloured(SamplePoint p) {
  const uint64_t bits = mixBits(static_cast<uint32_t>(p.X) ^ mixBits(static_cast<uint32_t>(p.Y) ^
                                                                      mixBits(static_cast<uint32_t>(p.Z))));
  p.intensity = static_cast<uint16_t>(bits);
  p.rgb[0] = static_cast<uint16_t>(bits >> 16);
  p.rgb[1] = static_cast<uint16_t>(bits >> 32);
  p.rgb[2] = static_cast<uint16_t>(bits >> 48);
  return p;
}

}  // namespace

PointGenerator terrestrialScan(const LasSampleOptions& options, uint64_t count) {
  const uint64_t farFrom = count > kFarReturns ? count - kFarReturns : 0;
  return [options, farFrom](uint64_t i) {
    const Vec3& scanner = kScanners[i % (sizeof kScanners / sizeof kScanners[0])];
    if (i >= farFrom) {
      const double range = 200.0 + 600.0 * unitOf(mixBits(3 * i));
      const Vec3 d = direction(0.5 + 0.1 * unitOf(mixBits(3 * i + 1)), unitOf(mixBits(3 * i + 2)));
      return coloured(toSamplePoint(options, {scanner.x + range * d.x, scanner.y + range * d.y, scanner.z + range * d.z}));
    }
    // Rays that leave over the walls return nothing: the next direction of the same point is tried.
    Vec3 hit;
    for (uint64_t attempt = 0;; ++attempt) {
      const uint64_t bits = mixBits((i << 8) + attempt);
      const Vec3 d = direction(unitOf(bits), unitOf(mixBits(bits)));
      if (roomHit(scanner, d, hit)) break;
    }
    return coloured(toSamplePoint(options, hit));
  };
}

PointGenerator denseFloor(const LasSampleOptions& options, uint64_t count) {
  constexpr double kSide = 0.6;
  constexpr double kSpan = 600.0;
  constexpr double kHeight = 1.25;
  // Away from the middles the octree splits at, and not on the diagonal of a cell, where two
  // points mirrored across it would be equally near its centre.
  constexpr double kFloorX = kSpan / 6.0;
  constexpr double kFloorY = kSpan / 5.3;
  const uint64_t onFloor = count > 2 ? count - 2 : 0;
  return [options, onFloor](uint64_t i) {
    if (i >= onFloor) {
      const double at = i == onFloor ? 0.0 : kSpan;
      return toSamplePoint(options, {at, at, kHeight});
    }
    // Scattered, not on a lattice: neighbouring records lie far apart, as in a scan.
    const uint64_t bits = mixBits(i);
    return coloured(toSamplePoint(options, {kFloorX + unitOf(bits) * kSide, kFloorY + unitOf(mixBits(bits)) * kSide, kHeight}));
  };
}

PointGenerator sparseCells(const LasSampleOptions& options, uint64_t count) {
  constexpr double kCell = 2.25;
  constexpr double kJitter = 0.4;
  constexpr double kPin = 0.5;               // beyond any jitter, so the pins set the extents
  constexpr double kMeanPerCell = 1.21;      // of the counts below
  const uint64_t inCells = count > 2 ? count - 2 : 0;
  // An even number of cells a side puts the scan's centre, and with it every voxel face, midway
  // between two grid points.
  const uint64_t half = std::max<uint64_t>(1, std::llround(std::cbrt(static_cast<double>(inCells) / kMeanPerCell) / 2.0));
  const uint64_t side = 2 * half;
  const uint64_t cells = side * side * side;
  // None to three points: 13%, 63%, 14% and 10% of the cells.
  const auto pointsIn = [](uint64_t cell) {
    const uint64_t draw = mixBits(cell ^ 0x5EEDull) % 100;
    return cell == 0 ? 1 : draw < 13 ? 0 : draw < 76 ? 1 : draw < 90 ? 2 : 3;
  };
  auto cellOf = std::make_shared<std::vector<uint32_t>>();
  cellOf->reserve(inCells);
  for (uint64_t cell = 0; cellOf->size() < inCells; cell = (cell + 1) % cells)
    for (int k = pointsIn(cell); k > 0 && cellOf->size() < inCells; --k) cellOf->push_back(static_cast<uint32_t>(cell));
  return [options, inCells, side, cellOf](uint64_t i) {
    if (i >= inCells) {
      const double at = i == inCells ? -kPin : static_cast<double>(side - 1) * kCell + kPin;
      return coloured(toSamplePoint(options, {at, at, at}));
    }
    const uint64_t cell = (*cellOf)[i];
    const double grid[3] = {static_cast<double>(cell % side), static_cast<double>(cell / side % side),
                            static_cast<double>(cell / (side * side))};
    double at[3];
    for (int axis = 0; axis < 3; ++axis)
      at[axis] = grid[axis] * kCell + kJitter * (2.0 * unitOf(mixBits(3 * i + axis)) - 1.0);
    return coloured(toSamplePoint(options, {at[0], at[1], at[2]}));
  };
}

}  // namespace vxsample
