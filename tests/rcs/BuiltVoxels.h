#pragma once
// Voxels as the voxel stage leaves them, with data files the test writes itself:
// (inner nodes + points) zero words, then 16-byte packed points. Needs the kit running.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "NodeOfMainOctree.h"
#include "OdString.h"
#include "RcsFormat.h"
#include "WorkPoint.h"

struct TestPackedPoint {
  std::uint32_t x = 0;  // millimetres from the voxel box minimum
  std::uint32_t y = 0;
  std::uint32_t z = 0;
  std::uint32_t color = 0;  // red in the lowest byte, intensity byte in the highest
  std::uint16_t normalIndex = 0;
};

class BuiltVoxels {
 public:
  // A voxel whose inner octree has the given inner-node and leaf counts per depth (up to 32
  // depths) and holds the points; writes its data file and returns the node.
  OdRcsNodeOfMainOctree* add(const OdGeExtents3d& box, const std::vector<std::int32_t>& innerCounts,
                             const std::vector<std::int32_t>& leafCounts, const std::vector<TestPackedPoint>& points) {
    nodes.emplace_back(new OdRcsNodeOfMainOctree);
    OdRcsNodeOfMainOctree* const node = nodes.back().get();
    node->setBox(box);
    node->setLeaf(true);
    for (const TestPackedPoint& p : points) {
      OdRcsWorkPoint w;
      w.x = box.minPoint().x + p.x * 0.001;
      w.y = box.minPoint().y + p.y * 0.001;
      w.z = box.minPoint().z + p.z * 0.001;
      node->countPoint(w);
    }
    node->setNumPoints(points.size());
    std::int32_t inner[RcsFormat::kDepthSlots] = {};
    std::int32_t leaves[RcsFormat::kDepthSlots] = {};
    std::copy(innerCounts.begin(), innerCounts.end(), inner);
    std::copy(leafCounts.begin(), leafCounts.end(), leaves);
    node->setInnerNodeCounts(inner);
    node->setLeafCounts(leaves);
    node->setLevels(static_cast<OdInt32>(std::max(innerCounts.size(), leafCounts.size())));

    const OdString path = odrcsNewTempFileName();
    std::ofstream out(path.toUtf8(), std::ios::binary);
    const std::int32_t innerTotal = std::accumulate(innerCounts.begin(), innerCounts.end(), 0);
    out << std::string(RcsFormat::kStructureWordSize * (innerTotal + points.size()), '\0');
    for (const TestPackedPoint& p : points) out << packedBytes(p);
    node->setFilePath(path);
    list.push_back(node);
    return node;
  }

  // The record as the format stores it.
  static std::string packedBytes(const TestPackedPoint& p) {
    const std::uint64_t word = std::uint64_t(p.x) | (std::uint64_t(p.y) << RcsFormat::kPackedYShift) |
                               (std::uint64_t(p.z) << RcsFormat::kPackedZShift);
    std::string bytes(RcsFormat::kPackedPointSize, '\0');
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(word >> (8 * i));
    bytes[8] = static_cast<char>(p.color >> 24);
    bytes[9] = static_cast<char>(p.color >> 16);
    bytes[10] = static_cast<char>(p.color >> 8);
    bytes[11] = static_cast<char>(p.color);
    bytes[12] = static_cast<char>(p.normalIndex & 0xFF);
    bytes[13] = static_cast<char>((p.normalIndex >> 8) & 0x3F);
    return bytes;
  }

  OdRcsVoxelList list;
  std::vector<std::unique_ptr<OdRcsNodeOfMainOctree>> nodes;
};

// Little-endian values out of a file's bytes.
struct LittleEndianBytes {
  const std::string& bytes;

  std::uint64_t unsignedAt(std::size_t offset, int size) const {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes.at(offset + i));
    return value;
  }
  std::int32_t int32At(std::size_t offset) const { return static_cast<std::int32_t>(unsignedAt(offset, 4)); }
  std::uint32_t uint32At(std::size_t offset) const { return static_cast<std::uint32_t>(unsignedAt(offset, 4)); }
  std::int64_t int64At(std::size_t offset) const { return static_cast<std::int64_t>(unsignedAt(offset, 8)); }
  std::uint64_t uint64At(std::size_t offset) const { return unsignedAt(offset, 8); }
  double doubleAt(std::size_t offset) const {
    const std::uint64_t bits = unsignedAt(offset, 8);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  float floatAt(std::size_t offset) const {
    const std::uint32_t bits = uint32At(offset);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  OdGePoint3d pointAt(std::size_t offset) const {
    return OdGePoint3d(doubleAt(offset), doubleAt(offset + 8), doubleAt(offset + 16));
  }
  bool allZero(std::size_t begin, std::size_t end) const {
    for (std::size_t i = begin; i < end; ++i) {
      if (bytes.at(i) != '\0') return false;
    }
    return true;
  }
};
