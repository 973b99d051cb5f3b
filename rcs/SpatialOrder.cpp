#include "SpatialOrder.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Spreads the low 21 bits of v to every third bit.
OdUInt64 spreadBits(OdUInt64 v) {
  v &= 0x1FFFFF;
  v = (v | (v << 32)) & 0x1F00000000FFFFull;
  v = (v | (v << 16)) & 0x1F0000FF0000FFull;
  v = (v | (v << 8)) & 0x100F00F00F00F00Full;
  v = (v | (v << 4)) & 0x10C30C30C30C30C3ull;
  v = (v | (v << 2)) & 0x1249249249249249ull;
  return v;
}

OdUInt64 cellOf(double value, double lo, double side, int bits) {
  const double cells = static_cast<double>(OdUInt64(1) << bits);
  const double t = side > 0.0 ? (value - lo) / side * cells : 0.0;
  // Also sends a NaN to cell 0.
  if (!(t > 0.0)) return 0;
  if (t >= cells) return (OdUInt64(1) << bits) - 1;
  return static_cast<OdUInt64>(t);
}

// Below this many points a comparison sort costs less than the radix passes' counts.
constexpr OdUInt32 kRadixFrom = 4096;
constexpr int kMostDigitBits = 11;

// Sorts the keys by their bits from low up, stably, in passes of a digit each: keys equal in
// those bits keep their order. A pass whose digit every key shares is skipped.
void radixSortByBits(OdArray<OdUInt64>& keys, int low, int high) {
  if (high <= low) return;
  const int passes = (high - low + kMostDigitBits - 1) / kMostDigitBits;
  const int digitBits = (high - low + passes - 1) / passes;
  const std::size_t buckets = std::size_t(1) << digitBits;
  const OdUInt64 mask = buckets - 1;
  OdArray<OdUInt64> other(keys.size());
  std::vector<std::size_t> next(buckets);
  for (int shift = low; shift < high; shift += digitBits) {
    std::fill(next.begin(), next.end(), 0);
    for (const OdUInt64 key : keys) ++next[(key >> shift) & mask];
    if (next[(keys.front() >> shift) & mask] == keys.size()) continue;
    std::size_t start = 0;
    for (std::size_t& slot : next) start += std::exchange(slot, start);
    for (const OdUInt64 key : keys) other[next[(key >> shift) & mask]++] = key;
    keys.swap(other);
  }
}

int bitsFor(OdUInt64 count) {
  int bits = 0;
  while (bits < 64 && (OdUInt64(1) << bits) < count) ++bits;
  return bits;
}

}  // namespace

OdArray<OdUInt32> odrcsSpatialOrder(const OdArray<OdRcsWorkPoint>& points, const OdGeExtents3d& cube) {
  const OdUInt32 count = static_cast<OdUInt32>(points.size());
  OdArray<OdUInt32> all(count);
  for (OdUInt32 i = 0; i < count; ++i) all[i] = i;
  return odrcsSpatialOrder(points, cube, all.data(), count);
}

OdArray<OdUInt32> odrcsSpatialOrder(const OdArray<OdRcsWorkPoint>& points, const OdGeExtents3d& cube,
                                    const OdUInt32* indices, OdUInt32 count) {
  // Cell code and index share one 64-bit key, the index in the low bits.
  const int indexBits = bitsFor(points.size());
  const int axisBits = std::min(21, (64 - indexBits) / 3);
  const OdGePoint3d& lo = cube.minPoint();
  const double side = cube.maxPoint().x - lo.x;
  OdArray<OdUInt64> keys(count);
  for (OdUInt32 k = 0; k < count; ++k) {
    const OdUInt32 i = indices[k];
    const OdRcsWorkPoint& p = points[i];
    const OdUInt64 code = spreadBits(cellOf(p.x, lo.x, side, axisBits)) |
                          spreadBits(cellOf(p.y, lo.y, side, axisBits)) << 1 |
                          spreadBits(cellOf(p.z, lo.z, side, axisBits)) << 2;
    keys[k] = (code << indexBits) | i;
  }
  // The indices come in increasing order, so a stable sort by cell code alone gives the order
  // of the whole keys: by cell, then by index.
  if (count < kRadixFrom)
    std::sort(keys.begin(), keys.end());
  else
    radixSortByBits(keys, indexBits, std::min(64, indexBits + 3 * axisBits));
  OdArray<OdUInt32> order(count);
  const OdUInt64 indexMask = indexBits == 64 ? ~OdUInt64(0) : (OdUInt64(1) << indexBits) - 1;
  for (OdUInt32 k = 0; k < count; ++k) order[k] = static_cast<OdUInt32>(keys[k] & indexMask);
  return order;
}
