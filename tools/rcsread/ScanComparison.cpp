/*
 * compareScans runs the head, section and property comparisons, then compares each voxel's record
 * and points, but only when both scans have the same number of voxels. Every finding goes into one
 * Reports, which keeps just the first maxReports lines, and the voxel loop stops once it is full,
 * so later voxels are never read from disk. A voxel's points are turned into keys and sorted, so
 * two scans storing the same points in a different order compare equal.
 */
#include "ScanComparison.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace rcsread {
namespace {

// add silently drops lines once the limit is reached. With a limit of 0, nothing is kept and no
// voxel is ever compared.
class Reports {
 public:
  explicit Reports(std::size_t limit) : m_limit(limit) {}
  void add(const std::string& line) {
    if (m_lines.size() < m_limit) m_lines.push_back(line);
  }
  bool full() const { return m_lines.size() >= m_limit; }
  // This moves the lines out, so it is meant to be called once, at the end of compareScans.
  std::vector<std::string> take() { return std::move(m_lines); }

 private:
  std::size_t m_limit;
  std::vector<std::string> m_lines;
};

std::string text(const Vec3& v) {
  char buffer[128];
  // %.17g prints enough digits to tell apart any two different doubles, so the two values in a
  // report never print the same.
  std::snprintf(buffer, sizeof buffer, "(%.17g, %.17g, %.17g)", v.x, v.y, v.z);
  return buffer;
}

template <typename T>
void compareValue(Reports& reports, const std::string& what, const T& a, const T& b) {
  // This needs only operator== from T, which covers the integers and strings passed here.
  if (!(a == b)) reports.add(what + " differs");
}

void compareVec(Reports& reports, const std::string& what, const Vec3& a, const Vec3& b) {
  // Vec3 equality compares the doubles exactly. A NaN component is reported even when both scans
  // hold it, and 0.0 equals -0.0.
  if (!(a == b)) reports.add(what + " differs: " + text(a) + " against " + text(b));
}

void compareHeads(Reports& reports, const Header& a, const Header& b) {
  compareValue(reports, "magic", a.magic, b.magic);
  compareValue(reports, "head value A", a.valueA, b.valueA);
  compareValue(reports, "head value B", a.valueB, b.valueB);
  compareValue(reports, "head value C", a.valueC, b.valueC);
  compareVec(reports, "translation", a.translation, b.translation);
  compareVec(reports, "rotation", a.rotation, b.rotation);
  compareVec(reports, "scale", a.scale, b.scale);
  compareVec(reports, "second translation", a.secondTranslation, b.secondTranslation);
  compareVec(reports, "root cube minimum", a.rootCubeMin, b.rootCubeMin);
  compareVec(reports, "root cube maximum", a.rootCubeMax, b.rootCubeMax);
  compareVec(reports, "point extents minimum", a.pointExtentsMin, b.pointExtentsMin);
  compareVec(reports, "point extents maximum", a.pointExtentsMax, b.pointExtentsMax);
  compareValue(reports, "voxel size estimation", a.estimation, b.estimation);
  compareValue(reports, "total point count", a.totalPointCount, b.totalPointCount);
  if (std::memcmp(a.headerBytes, b.headerBytes, sizeof a.headerBytes) != 0) reports.add("head bytes differ");
}

void compareSections(Reports& reports, const std::vector<Section>& a, const std::vector<Section>& b) {
  // When the counts differ, there is only one report, because the entries could not be paired by
  // index.
  if (a.size() != b.size()) {
    reports.add("section count differs: " + std::to_string(a.size()) + " against " + std::to_string(b.size()));
    return;
  }
  // Sections are paired by position, so the same sections stored in a different order are reported
  // as differing.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].type != b[i].type || a[i].offset != b[i].offset || a[i].size != b[i].size)
      reports.add("section " + std::to_string(i) + " differs in type, offset or size");
  }
}

void compareProperties(Reports& reports, const std::vector<Property>& a, const std::vector<Property>& b) {
  if (a.size() != b.size()) {
    reports.add("property count differs: " + std::to_string(a.size()) + " against " + std::to_string(b.size()));
    return;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Properties are also paired by position, and the report names the first scan's id.
    if (a[i].id != b[i].id || a[i].value != b[i].value) reports.add("property " + std::to_string(a[i].id) + " differs");
  }
}

void compareVoxelRecords(Reports& reports, std::size_t index, const VoxelRecord& a, const VoxelRecord& b) {
  const std::string name = "voxel " + std::to_string(index);
  compareVec(reports, name + " box minimum", a.boxMin, b.boxMin);
  compareVec(reports, name + " box maximum", a.boxMax, b.boxMax);
  compareVec(reports, name + " point box minimum", a.pointBoxMin, b.pointBoxMin);
  compareVec(reports, name + " point box maximum", a.pointBoxMax, b.pointBoxMax);
  compareValue(reports, name + " levels", a.levels, b.levels);
  compareValue(reports, name + " point count", a.pointCount, b.pointCount);
  compareValue(reports, name + " first reserved word", a.firstZero, b.firstZero);
  compareValue(reports, name + " second reserved word", a.secondZero, b.secondZero);
  if (!std::equal(std::begin(a.innerNodeCounts), std::end(a.innerNodeCounts), std::begin(b.innerNodeCounts)))
    reports.add(name + " inner node counts differ");
  if (!std::equal(std::begin(a.leafCounts), std::end(a.leafCounts), std::begin(b.leafCounts)))
    reports.add(name + " leaf counts differ");
}

// Everything a stored point record holds, in one comparable key.
using PointKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t, std::uint64_t>;

// color already holds all four colour bytes. The local and world positions are left out because
// they follow from the offsets together with the voxel box and the head, which are compared
// elsewhere.
PointKey keyOf(const Point& p) {
  return {p.offsetMm[0], p.offsetMm[1], p.offsetMm[2], p.color, p.normalIndex, p.spareBits};
}

std::vector<PointKey> sortedKeys(const VoxelData& data) {
  std::vector<PointKey> keys;
  keys.reserve(data.points.size());
  for (const Point& p : data.points) keys.push_back(keyOf(p));
  // Tuples sort field by field, so two voxels with the same points, duplicates included, give
  // identical vectors.
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string describe(const PointKey& k) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "mm (%u, %u, %u) colour %08x normal %u", std::get<0>(k), std::get<1>(k),
                std::get<2>(k), std::get<3>(k), static_cast<unsigned>(std::get<4>(k)));
  return buffer;
}

void compareVoxelPoints(Reports& reports, std::size_t index, const VoxelData& a, const VoxelData& b) {
  const std::string name = "voxel " + std::to_string(index);
  if (a.structureWords != b.structureWords || a.nonZeroStructureWords != b.nonZeroStructureWords)
    reports.add(name + " structure words differ");
  const std::vector<PointKey> keysA = sortedKeys(a);
  const std::vector<PointKey> keysB = sortedKeys(b);
  if (keysA == keysB) return;
  // The four-iterator form stops at the shorter vector. If three keys match and the second scan
  // has a fourth, the first iterator is at its end, and only the second scan's key is described.
  const auto mismatch = std::mismatch(keysA.begin(), keysA.end(), keysB.begin(), keysB.end());
  std::string line = name + " points differ";
  if (mismatch.first != keysA.end()) line += ": first has " + describe(*mismatch.first);
  if (mismatch.second != keysB.end()) line += ", second has " + describe(*mismatch.second);
  reports.add(line);
}

}  // namespace

// The readers are non-const because readVoxel reads from their files. A voxel count mismatch
// returns before any voxel is compared.
std::vector<std::string> compareScans(RcsReader& a, RcsReader& b, std::size_t maxReports) {
  Reports reports(maxReports);
  compareHeads(reports, a.header(), b.header());
  compareSections(reports, a.sections(), b.sections());
  compareProperties(reports, a.properties(), b.properties());
  if (a.voxels().size() != b.voxels().size()) {
    reports.add("voxel count differs: " + std::to_string(a.voxels().size()) + " against " +
                std::to_string(b.voxels().size()));
    return reports.take();
  }
  for (std::size_t v = 0; v < a.voxels().size() && !reports.full(); ++v) {
    compareVoxelRecords(reports, v, a.voxels()[v], b.voxels()[v]);
    compareVoxelPoints(reports, v, a.readVoxel(v), b.readVoxel(v));
  }
  return reports.take();
}

}  // namespace rcsread
