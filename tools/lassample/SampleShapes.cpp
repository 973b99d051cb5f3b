#include "SampleShapes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vxsample {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMax16 = 65535.0;

uint16_t unitTo16(double unit) {
  return static_cast<uint16_t>(std::lround(std::clamp(unit, 0.0, 1.0) * kMax16));
}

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

}  // namespace vxsample
