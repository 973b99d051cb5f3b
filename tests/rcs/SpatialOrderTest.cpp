/*
 * Checks odrcsSpatialOrder against a reference written as plainly as possible. The reference gives
 * every point a Morton code from its cell in the cube, then sorts by code and breaks ties by
 * index. The test builds clouds of several sizes, either spread across the cube or packed into one
 * corner. It compares the full ordering and the ordering of an increasing subset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "SpatialOrder.h"

namespace {

OdRcsWorkPoint workPoint(double x, double y, double z) {
  OdRcsWorkPoint p{};
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}

// The Z-order stated plainly: every index with its cell code, sorted by code, then by index.
std::vector<OdUInt32> plainSpatialOrder(const OdArray<OdRcsWorkPoint>& points, const OdGeExtents3d& cube,
                                        const std::vector<OdUInt32>& indices) {
  // The smallest number of bits that can number every point; for 70000 points this is 17, since
  // 2^16 = 65536 is too few.
  int indexBits = 0;
  while ((OdUInt64(1) << indexBits) < points.size()) ++indexBits;
  // The bits left after the index are split evenly over the three axes, capped at 21; for 70000
  // points each axis gets (64 - 17) / 3 = 15 bits.
  const int axisBits = std::min(21, (64 - indexBits) / 3);
  const double cells = static_cast<double>(OdUInt64(1) << axisBits);
  const double side = cube.maxPoint().x - cube.minPoint().x;
  const auto cellOf = [&](double v, double lo) -> OdUInt64 {
    const double t = (v - lo) / side * cells;
    // Written as a negated comparison so that NaN also lands in cell 0, along with points below
    // the cube's minimum.
    if (!(t > 0.0)) return 0;
    // Points at or beyond the cube's maximum face are clamped into the last cell.
    if (t >= cells) return (OdUInt64(1) << axisBits) - 1;
    return static_cast<OdUInt64>(t);
  };
  std::vector<std::pair<OdUInt64, OdUInt32>> keyed;
  for (const OdUInt32 i : indices) {
    const OdRcsWorkPoint& p = points[i];
    const OdUInt64 cx = cellOf(p.x, cube.minPoint().x), cy = cellOf(p.y, cube.minPoint().y),
                   cz = cellOf(p.z, cube.minPoint().z);
    OdUInt64 code = 0;
    // Interleaves the bits from the top down, with z, then y, then x in each triple, so x takes
    // the lowest bit.
    for (int b = axisBits - 1; b >= 0; --b) code = code << 3 | ((cz >> b) & 1) << 2 | ((cy >> b) & 1) << 1 | ((cx >> b) & 1);
    keyed.emplace_back(code, i);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<OdUInt32> order;
  for (const auto& k : keyed) order.push_back(k.second);
  return order;
}

// Small lists take a comparison sort, large ones radix passes that skip digits every point shares:
// each must give the plain order, for the whole list and for increasing subsets of it, with
// points sharing cells, lying outside the cube or carrying a NaN.
TEST(SpatialOrder, every_list_comes_in_the_plain_order_of_cell_then_index) {
  const OdGeExtents3d cube(OdGePoint3d(-8, 100, 3), OdGePoint3d(8, 116, 19));
  std::mt19937 engine(29);
  std::uniform_real_distribution<double> across(-9.0, 9.0);
  std::uniform_real_distribution<double> corner(0.0, 0.01);
  // The counts sit on both sides of 4096 and include sizes large enough for the radix path.
  for (const OdUInt32 count : {1u, 7u, 4095u, 4096u, 5000u, 70000u}) {
    for (const bool inOneCorner : {false, true}) {
      OdArray<OdRcsWorkPoint> points;
      for (OdUInt32 i = 0; i < count; ++i) {
        // Copies an earlier point, so two indices share one cell and must be ordered by index.
        if (i % 97 == 5) {
          points.push_back(points.empty() ? workPoint(0, 108, 11) : points[i / 2]);  // a shared cell
        } else if (inOneCorner) {
          // Points within 0.01 of the cube's minimum corner share their high code digits, which
          // the radix passes skip.
          points.push_back(workPoint(-8 + corner(engine), 100 + corner(engine), 3 + corner(engine)));
        } else {
          points.push_back(workPoint(across(engine), 108 + across(engine), 11 + across(engine)));
        }
      }
      if (count > 10) points[3].y = std::numeric_limits<double>::quiet_NaN();
      std::vector<OdUInt32> all(count);
      for (OdUInt32 i = 0; i < count; ++i) all[i] = i;
      const OdArray<OdUInt32> order = odrcsSpatialOrder(points, cube);
      ASSERT_EQ(std::vector<OdUInt32>(order.begin(), order.end()), plainSpatialOrder(points, cube, all))
          << count << " " << inOneCorner;
      std::vector<OdUInt32> some;
      // The step cycles through 1, 2 and 3, giving indices 0, 1, 3, 4, 6, and so on.
      for (OdUInt32 i = 0; i < count; i += 1 + i % 3) some.push_back(i);
      const OdArray<OdUInt32> subset =
          odrcsSpatialOrder(points, cube, some.data(), static_cast<OdUInt32>(some.size()));
      ASSERT_EQ(std::vector<OdUInt32>(subset.begin(), subset.end()), plainSpatialOrder(points, cube, some))
          << count << " " << inOneCorner;
    }
  }
}

}  // namespace
