// lassample <out.las> [pointCount] [pointFormat] [shape]: writes a small coloured sample
// cloud: a sphere resting over a plane (terrain, the default), a scanned room (terrestrial),
// a dense floor inside large voxels (floor) or a sparse grid of tiny voxels (sparse).

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "LasSampleWriter.h"
#include "SampleShapes.h"

namespace {

constexpr uint64_t kDefaultPointCount = 100000;
constexpr int kDefaultFormat = 3;

bool parseCount(const char* text, uint64_t& value) {
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || text[0] == '-') return false;
  value = parsed;
  return true;
}

// The oldest LAS version that knows the point format.
uint8_t versionFor(int format) { return format <= 3 ? 2 : format <= 5 ? 3 : 4; }

// The generator of the named shape; an empty one for a name it does not know.
vxsample::PointGenerator shapeNamed(const std::string& name, const vxsample::LasSampleOptions& options,
                                    uint64_t count) {
  if (name == "terrain") return vxsample::sphereOverPlane(options, count, count / 3, {5.0, 5.0, 2.5}, 2.0, 10.0);
  if (name == "terrestrial") return vxsample::terrestrialScan(options, count);
  if (name == "floor") return vxsample::denseFloor(options, count);
  if (name == "sparse") return vxsample::sparseCells(options, count);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "Usage: %s <out.las> [pointCount] [pointFormat] [terrain|terrestrial|floor|sparse]\n", argv[0]);
    return 1;
  }
  uint64_t count = kDefaultPointCount;
  uint64_t format = kDefaultFormat;
  if ((argc > 2 && !parseCount(argv[2], count)) || (argc > 3 && !parseCount(argv[3], format)) ||
      format > 10) {
    std::fprintf(stderr, "%s: point count must be a whole number and point format 0 to 10\n", argv[0]);
    return 1;
  }
  vxsample::LasSampleOptions options;
  options.pointFormat = static_cast<uint8_t>(format);
  options.versionMinor = versionFor(options.pointFormat);
  options.scale[0] = options.scale[1] = options.scale[2] = 0.001;
  const vxsample::PointGenerator shape = shapeNamed(argc > 4 ? argv[4] : "terrain", options, count);
  if (!shape) {
    std::fprintf(stderr, "%s: the shape is terrain, terrestrial, floor or sparse\n", argv[0]);
    return 1;
  }
  try {
    vxsample::writeLasSample(argv[1], options, count, shape);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  std::printf("wrote %llu points (format %u) to %s\n", static_cast<unsigned long long>(count),
              static_cast<unsigned>(format), argv[1]);
  return 0;
}
