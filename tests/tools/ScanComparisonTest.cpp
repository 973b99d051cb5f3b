/*
 * Checks rcsread::compareScans, which returns a list of differences between two read scans, empty
 * when they match. Each case builds the same two-voxel model, changes one thing in a copy, writes
 * both to a.rcs and b.rcs in the fixture's temporary folder, and compares their readers. The scan
 * id and the order of points within a voxel must not count as differences. Each other change must
 * produce at least one.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "HandmadeRcs.h"
#include "RcsReader.h"
#include "ScanComparison.h"
#include "TempFolder.h"

namespace {

class ScanComparison : public ::testing::Test {
 protected:

  // Two voxels of three and one points.
  static HandmadeRcs scan() {
    HandmadeRcs rcs;
    HandmadeVoxel first;
    first.levels = 2;
    first.inner = {1, 1};
    first.leaves = {0, 3};
    first.points = {packedRecord(1, 2, 3, 0x11223344u, 1325), packedRecord(4, 5, 6, 0x01020304u, 16224),
                    packedRecord(7, 8, 9, 0xffeeddccu, 12)};
    HandmadeVoxel second;
    second.min[0] = 1;
    second.max[0] = 2;
    second.leaves = {1};
    second.points = {packedRecord(10, 11, 12, 0, 5)};
    rcs.voxels = {first, second};
    rcs.totalPoints = 4;
    return rcs;
  }

  // Every call overwrites the same two files, so the loop in the second test can reuse them.
  std::vector<std::string> compare(const HandmadeRcs& a, const HandmadeRcs& b) {
    a.writeTo(m_temp.path() + "/a.rcs");
    b.writeTo(m_temp.path() + "/b.rcs");
    rcsread::RcsReader readerA(m_temp.path() + "/a.rcs");
    rcsread::RcsReader readerB(m_temp.path() + "/b.rcs");
    return rcsread::compareScans(readerA, readerB);
  }

 private:
  vxtest::TempFolder m_temp{"rcscompare-test"};
};

TEST_F(ScanComparison, ignores_the_scan_id_and_the_order_of_a_voxels_points) {
  HandmadeRcs other = scan();
  other.scanId = "{ffffffff-4455-6677-8899-aabbccddeeff}";
  // Swaps the first and third points of the first voxel; the same points in another order must
  // still compare equal.
  std::swap(other.voxels[0].points[0], other.voxels[0].points[2]);
  EXPECT_TRUE(compare(scan(), other).empty());
}

TEST_F(ScanComparison, reports_what_a_scans_content_fixes) {
  const std::vector<std::pair<std::string, std::function<void(HandmadeRcs&)>>> changes = {
      {"normal", [](HandmadeRcs& r) { r.voxels[0].points[1] = packedRecord(4, 5, 6, 0x01020304u, 16223); }},
      {"colour", [](HandmadeRcs& r) { r.voxels[0].points[1] = packedRecord(4, 5, 6, 0x01020305u, 16224); }},
      {"position", [](HandmadeRcs& r) { r.voxels[1].points[0] = packedRecord(10, 11, 13, 0, 5); }},
      {"point moved to another voxel",
       [](HandmadeRcs& r) {
         // Moves the last point of the first voxel into the second. The total stays four, so only
         // the point's voxel differs.
         r.voxels[1].points.push_back(r.voxels[0].points.back());
         r.voxels[0].points.pop_back();
       }},
      {"voxel box", [](HandmadeRcs& r) { r.voxels[1].max[2] = 3; }},
      {"per-depth counts", [](HandmadeRcs& r) { r.voxels[0].leaves = {1, 2}; }},
      {"translation", [](HandmadeRcs& r) { r.translation[1] = 201; }},
      {"voxel order", [](HandmadeRcs& r) { std::swap(r.voxels[0], r.voxels[1]); }},
  };
  // Each change starts from a fresh copy, so exactly one thing differs per comparison.
  for (const auto& [what, change] : changes) {
    HandmadeRcs other = scan();
    change(other);
    EXPECT_FALSE(compare(scan(), other).empty()) << what;
  }
}

}  // namespace
