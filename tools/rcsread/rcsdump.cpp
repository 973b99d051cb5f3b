// rcsdump <file.rcs> [--points]: prints an RCS scan's header, sections, voxel table
// summary and properties, and checks its point data; --points lists every point.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "RcsFormat.h"
#include "RcsReader.h"

namespace {

// The bounds start at opposite infinities so that the first add sets both. With no adds they stay
// infinite, which is why checkPoints prints bounds only when it found points.
struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

std::string text(const rcsread::Vec3& v) {
  char buffer[128];
  // Six decimals is enough to read, but far fewer than the comparison tool prints, so two values
  // shown the same here can still differ.
  std::snprintf(buffer, sizeof buffer, "(%.6f, %.6f, %.6f)", v.x, v.y, v.z);
  return buffer;
}

const char* sectionName(std::int64_t type) {
  switch (type) {
    case RcsFormat::kSectionVoxelTable: return "voxel table";
    case RcsFormat::kSectionPointData: return "point data";
    case RcsFormat::kSectionProperties: return "properties";
    default: return "unknown";
  }
}

void printHeader(const rcsread::RcsReader& reader) {
  const rcsread::Header& h = reader.header();
  std::printf("file: %s (%" PRIu64 " bytes)\n", reader.path().c_str(), reader.fileSize());
  std::printf("magic: %s  values: %d %d %d  header bytes: %u %u %u\n", h.magic.c_str(), h.valueA, h.valueB, h.valueC,
              h.headerBytes[0], h.headerBytes[1], h.headerBytes[2]);
  std::printf("scan id: %s\n", h.scanId.c_str());
  std::printf("voxel size estimation: %d (%s)\n", h.estimation,
              h.estimation == RcsFormat::kEstimationOn ? "on" : h.estimation == RcsFormat::kEstimationOff ? "off" : "?");
  std::printf("translation: %s  second: %s\n", text(h.translation).c_str(), text(h.secondTranslation).c_str());
  std::printf("rotation: %s  scale: %s\n", text(h.rotation).c_str(), text(h.scale).c_str());
  std::printf("root cube: %s - %s\n", text(h.rootCubeMin).c_str(), text(h.rootCubeMax).c_str());
  std::printf("point extents: %s - %s\n", text(h.pointExtentsMin).c_str(), text(h.pointExtentsMax).c_str());
  std::printf("total points: %" PRIu64 "\n", h.totalPointCount);
}

// The value is shown by its size: 4-byte values print as float only for the two intensity ids and
// as int32 otherwise. The typed reads look properties up by id, so when ids repeat, every line
// shows the first property's value.
void printSectionsAndProperties(const rcsread::RcsReader& reader) {
  for (const rcsread::Section& s : reader.sections()) {
    std::printf("section %" PRId64 " (%s): offset %" PRId64 ", size %" PRId64 "\n", s.type, sectionName(s.type),
                s.offset, s.size);
  }
  for (const rcsread::Property& p : reader.properties()) {
    std::printf("property %d (%zu bytes):", p.id, p.value.size());
    if (p.value.size() == 1) std::printf(" %u", p.value[0]);
    if (p.value.size() == 4 && (p.id == RcsFormat::kPropertyMaxIntensity || p.id == RcsFormat::kPropertyMinIntensity)) {
      std::printf(" %g", reader.floatProperty(p.id));
    } else if (p.value.size() == 4) {
      std::printf(" %d", reader.int32Property(p.id));
    }
    if (p.value.size() == 8) std::printf(" %.17g", reader.doubleProperty(p.id));
    std::printf("\n");
  }
}

// These figures come from the voxel records alone, before any point data is read.
void printVoxelSummary(const rcsread::RcsReader& reader) {
  const std::vector<rcsread::VoxelRecord>& voxels = reader.voxels();
  std::uint64_t total = 0;
  std::uint32_t most = 0;
  std::int32_t deepest = 0;
  for (const rcsread::VoxelRecord& v : voxels) {
    total += v.pointCount;
    most = std::max(most, v.pointCount);
    deepest = std::max(deepest, v.levels);
  }
  std::printf("voxels: %zu, points in records: %" PRIu64 ", most in one voxel: %u, most levels: %d\n", voxels.size(),
              total, most, deepest);
}

void printPoint(const rcsread::Point& p) {
  std::printf("%zu %s %s rgb %u %u %u intensity %u normal %u (%.5f, %.5f, %.5f)\n", p.voxel, text(p.local).c_str(),
              text(p.world).c_str(), p.red, p.green, p.blue, p.intensity, p.normalIndex, p.normal[0], p.normal[1],
              p.normal[2]);
}

// Reads every point; returns the number of problems found.
int checkPoints(rcsread::RcsReader& reader, bool listPoints) {
  int problems = 0;
  std::uint64_t count = 0;
  std::uint64_t withoutNormal = 0;
  std::uint64_t nonZeroWords = 0;
  Range world[3];
  Range intensity;
  for (std::size_t v = 0; v < reader.voxels().size(); ++v) {
    const rcsread::VoxelData data = reader.readVoxel(v);
    nonZeroWords += data.nonZeroStructureWords;
    for (const rcsread::Point& p : data.points) {
      ++count;
      // An index at or above kNoNormal counts as a point without a normal.
      if (p.normalIndex >= RcsFormat::kNoNormal) ++withoutNormal;
      world[0].add(p.world.x);
      world[1].add(p.world.y);
      world[2].add(p.world.z);
      // Intensity is a byte, so its range prints between 0 and 255.
      intensity.add(p.intensity);
      if (listPoints) printPoint(p);
    }
  }
  std::printf("points read: %" PRIu64 ", without normal: %" PRIu64 "\n", count, withoutNormal);
  if (count > 0) {
    std::printf("world bounds: (%.6f, %.6f, %.6f) - (%.6f, %.6f, %.6f), intensity bytes %g-%g\n", world[0].low,
                world[1].low, world[2].low, world[0].high, world[1].high, world[2].high, intensity.low, intensity.high);
  }
  if (count != reader.header().totalPointCount) {
    std::printf("problem: %" PRIu64 " points read, header says %" PRIu64 "\n", count,
                reader.header().totalPointCount);
    ++problems;
  }
  if (nonZeroWords > 0) {
    std::printf("problem: %" PRIu64 " structure words are not zero\n", nonZeroWords);
    ++problems;
  }
  return problems;
}

}  // namespace

int main(int argc, char** argv) {
  // --points is recognised only as the second of exactly two arguments; any other form prints the
  // usage.
  const bool listPoints = argc == 3 && std::strcmp(argv[2], "--points") == 0;
  if (argc != 2 && !listPoints) {
    std::fprintf(stderr, "Usage: %s <file.rcs> [--points]\n", argv[0]);
    return 1;
  }
  try {
    rcsread::RcsReader reader(argv[1]);
    printHeader(reader);
    printSectionsAndProperties(reader);
    printVoxelSummary(reader);
    // Exits with 0 when the check finds no problems, 3 when it finds some, 2 on a read error and 1
    // on wrong usage.
    return checkPoints(reader, listPoints) == 0 ? 0 : 3;
  } catch (const rcsread::ReadError& e) {
    std::fprintf(stderr, "rcsdump: %s\n", e.what());
    return 2;
  }
}
