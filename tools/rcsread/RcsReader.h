#pragma once
// An RCS scan reader, written from the format's reading rules: the head is taken whole,
// sections are found by type, unknown properties are skipped by their size, and voxel k's
// data follows the data of the voxels before it.

#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "NormalDecoder.h"

namespace rcsread {

// A file that is not an RCS scan, or one whose layout does not hold together; the text
// names the file and what was wrong.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct Header {
  std::string magic;
  std::int32_t valueA = 0;
  std::int32_t valueB = 0;
  Vec3 translation;
  Vec3 rotation;  // degrees about x, y, z
  Vec3 scale;
  Vec3 secondTranslation;
  Vec3 rootCubeMin;
  Vec3 rootCubeMax;
  Vec3 pointExtentsMin;  // local frame
  Vec3 pointExtentsMax;
  std::int32_t valueC = 0;
  std::int32_t estimation = 0;  // 2: voxel size estimated, 1: not
  std::uint64_t totalPointCount = 0;
  std::uint8_t headerBytes[3] = {0, 0, 0};
  std::string scanId;
};

struct Section {
  std::int64_t type = 0;
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

struct VoxelRecord {
  Vec3 boxMin;
  Vec3 boxMax;
  Vec3 pointBoxMin;
  Vec3 pointBoxMax;
  std::int32_t levels = 0;
  std::uint32_t pointCount = 0;
  std::int32_t firstZero = 0;
  std::int32_t innerNodeCounts[32] = {};
  std::int32_t leafCounts[32] = {};
  std::int32_t secondZero = 0;

  std::uint64_t innerNodeTotal() const;
  std::uint64_t leafTotal() const;
  // Bytes of this voxel's data in the point data section.
  std::uint64_t dataSize() const;
};

struct Property {
  std::int32_t id = 0;
  std::vector<std::uint8_t> value;
};

struct Point {
  std::size_t voxel = 0;
  std::uint32_t offsetMm[3] = {0, 0, 0};  // the stored millimetre offsets
  Vec3 local;
  Vec3 world;
  std::uint32_t color = 0;  // red in the lowest byte, intensity byte in the highest
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t intensity = 0;
  std::uint16_t normalIndex = 0;
  Direction normal{0.0f, 0.0f, 0.0f};
  std::uint64_t spareBits = 0;  // bits 54-63 of the first word and the unused bits of the second
};

// One voxel's data: its place in the file, its structure words and its points.
struct VoxelData {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t structureWords = 0;
  std::uint64_t nonZeroStructureWords = 0;
  std::vector<Point> points;
};

class RcsReader {
 public:
  // Reads and checks the head, the section table, the voxel table and the properties.
  explicit RcsReader(const std::string& path);

  const std::string& path() const { return m_path; }
  std::uint64_t fileSize() const { return m_fileSize; }
  const Header& header() const { return m_header; }
  const std::vector<Section>& sections() const { return m_sections; }
  const std::vector<VoxelRecord>& voxels() const { return m_voxels; }
  const std::vector<Property>& properties() const { return m_properties; }

  // The first section of that type, or null.
  const Section* findSection(std::int64_t type) const;
  // The property of that id, or null; the typed reads raise when it is missing or of another size.
  const Property* findProperty(std::int32_t id) const;
  std::uint8_t byteProperty(std::int32_t id) const;
  float floatProperty(std::int32_t id) const;
  std::int32_t int32Property(std::int32_t id) const;
  double doubleProperty(std::int32_t id) const;

  // Scaled, turned about x, then y, then z, then moved by the header's translation.
  Vec3 localToWorld(const Vec3& local) const;

  VoxelData readVoxel(std::size_t index);
  // Every point, voxel by voxel, without holding them all.
  void forEachPoint(const std::function<void(const Point&)>& visit);
  std::vector<Point> readAllPoints();

 private:
  [[noreturn]] void fail(const std::string& what) const;
  void readBytes(std::uint64_t offset, void* buffer, std::size_t count);
  void readHead();
  void readVoxelTable();
  void readProperties();
  void locateVoxelData();
  Point decodePoint(const std::uint8_t* record, std::size_t voxel) const;

  std::string m_path;
  std::ifstream m_in;
  std::uint64_t m_fileSize = 0;
  Header m_header;
  std::vector<Section> m_sections;
  std::vector<VoxelRecord> m_voxels;
  std::vector<std::uint64_t> m_voxelOffsets;
  std::vector<Property> m_properties;
  double m_toWorld[3][4] = {};
};

}  // namespace rcsread
