#pragma once
// Layout of an RCS scan file: offsets, sizes, section types, property ids and fixed values.
// Everything is little-endian except the colour bytes of a packed point.
// Header-only and free of the kit, so that readers can share it.

#include <cstddef>
#include <cstdint>

namespace RcsFormat {

// ---- Reserved head: header, section table, zero bytes ----
constexpr char kMagic[5] = {'A', 'D', 'O', 'C', 'T'};
constexpr std::size_t kMagicSize = sizeof kMagic;
constexpr std::size_t kVectorSize = 3 * sizeof(double);

constexpr std::uint64_t kMagicOffset = 0;
constexpr std::uint64_t kHeaderValueAOffset = 8;
constexpr std::uint64_t kHeaderValueBOffset = 12;
constexpr std::uint64_t kTranslationOffset = 16;
constexpr std::uint64_t kRotationOffset = 40;
constexpr std::uint64_t kScaleOffset = 64;
constexpr std::uint64_t kSecondTranslationOffset = 88;
constexpr std::uint64_t kRootCubeMinOffset = 112;
constexpr std::uint64_t kRootCubeMaxOffset = 136;
constexpr std::uint64_t kPointExtentsMinOffset = 160;
constexpr std::uint64_t kPointExtentsMaxOffset = 184;
constexpr std::uint64_t kHeaderValueCOffset = 208;
constexpr std::uint64_t kEstimationOffset = 212;
constexpr std::uint64_t kTotalPointCountOffset = 216;
constexpr std::uint64_t kHeaderBytesOffset = 224;
constexpr std::size_t kHeaderByteCount = 3;
constexpr std::uint64_t kScanIdOffset = 227;
constexpr std::size_t kScanIdSize = 38;  // "{8-4-4-4-12}" GUID text, no terminator
constexpr std::uint64_t kHeaderEnd = 265;

constexpr std::uint64_t kSectionTableOffset = 297;
constexpr std::size_t kSectionCountSize = 4;
constexpr std::size_t kSectionEntrySize = 24;  // int64 type, offset, size
constexpr std::size_t kMaxSectionEntries = 4096;
constexpr std::uint64_t kHeadSize = 98605;

static_assert(kHeaderValueAOffset == kMagicOffset + kMagicSize + 3, "three zero bytes follow the magic");
static_assert(kHeaderValueCOffset == kTranslationOffset + 8 * kVectorSize, "eight vectors from the translation on");
static_assert(kHeaderBytesOffset == kTotalPointCountOffset + 8, "the total point count is 8 bytes");
static_assert(kScanIdOffset == kHeaderBytesOffset + kHeaderByteCount, "the scan id follows the header bytes");
static_assert(kHeaderEnd == kScanIdOffset + kScanIdSize, "the header ends after the scan id");
static_assert(kHeadSize == kSectionTableOffset + kSectionCountSize + kMaxSectionEntries * kSectionEntrySize,
              "the head holds a section table of 4096 entries");

// Fixed values of the format.
constexpr std::int32_t kHeaderValueA = 3;
constexpr std::int32_t kHeaderValueB = 2;
constexpr std::int32_t kHeaderValueC = 131;
constexpr std::uint8_t kHeaderByteValue = 1;
constexpr std::int32_t kEstimationOn = 2;
constexpr std::int32_t kEstimationOff = 1;

// ---- Sections ----
constexpr std::int64_t kSectionPointData = 1;
constexpr std::int64_t kSectionVoxelTable = 2;
constexpr std::int64_t kSectionProperties = 11;

// Voxel table: int64 count, then one record per voxel.
constexpr std::size_t kVoxelCountSize = 8;
constexpr std::size_t kDepthSlots = 32;
constexpr std::size_t kVoxelBoxMinOffset = 0;
constexpr std::size_t kVoxelBoxMaxOffset = 24;
constexpr std::size_t kVoxelPointBoxMinOffset = 48;
constexpr std::size_t kVoxelPointBoxMaxOffset = 72;
constexpr std::size_t kVoxelLevelsOffset = 96;
constexpr std::size_t kVoxelPointCountOffset = 100;
constexpr std::size_t kVoxelFirstZeroOffset = 104;
constexpr std::size_t kVoxelInnerNodeCountsOffset = 108;
constexpr std::size_t kVoxelLeafCountsOffset = kVoxelInnerNodeCountsOffset + kDepthSlots * 4;
constexpr std::size_t kVoxelSecondZeroOffset = kVoxelLeafCountsOffset + kDepthSlots * 4;
constexpr std::size_t kVoxelRecordSize = 368;
static_assert(kVoxelLeafCountsOffset == 236, "leaf counts at 236");
static_assert(kVoxelRecordSize == kVoxelSecondZeroOffset + 4, "a voxel record is 368 bytes");

// Point data: per voxel, (inner nodes + points) zero words, then the packed points.
constexpr std::size_t kStructureWordSize = 4;
constexpr std::size_t kPackedPointSize = 16;
constexpr unsigned kPackedCoordinateBits = 18;
constexpr std::uint64_t kPackedCoordinateMask = (std::uint64_t(1) << kPackedCoordinateBits) - 1;
constexpr unsigned kPackedYShift = 18;
constexpr unsigned kPackedZShift = 36;
constexpr std::size_t kPackedColorOffset = 8;   // intensity byte, blue, green, red
constexpr std::size_t kPackedNormalOffset = 12;  // uint16, low 14 bits
constexpr std::uint16_t kPackedNormalMask = 0x3FFF;
constexpr double kPackedUnit = 0.001;  // metres per coordinate step
static_assert(kPackedZShift + kPackedCoordinateBits <= 64, "three coordinates fit the first word");

// Normal index: six cube faces of 52 x 52 cells, and one index for no direction.
constexpr int kNormalCellsPerSide = 52;
constexpr int kNormalCellsPerFace = kNormalCellsPerSide * kNormalCellsPerSide;
constexpr std::uint16_t kNoNormal = 6 * kNormalCellsPerFace;
static_assert(kNoNormal == 16224, "16224 directions");

// Properties: int32 count, then per property int32 id, int32 size and the value.
constexpr std::int32_t kPropertyIntensityNormalised = 100;
constexpr std::int32_t kPropertyMaxIntensity = 101;
constexpr std::int32_t kPropertyMinIntensity = 102;
constexpr std::int32_t kProperty201 = 201;
constexpr std::int32_t kProperty202 = 202;
constexpr std::int32_t kProperty203 = 203;
constexpr std::int32_t kProperty204 = 204;
constexpr std::int32_t kProperty205 = 205;
constexpr std::int32_t kProperty206 = 206;
constexpr std::int32_t kPropertyEstimationOff = 301;

struct PropertyLayout {
  std::int32_t id;
  std::int32_t size;
};

// The properties in the order they are written.
constexpr PropertyLayout kProperties[] = {
    {kPropertyIntensityNormalised, 1}, {kPropertyMaxIntensity, 4}, {kPropertyMinIntensity, 4},
    {kProperty201, 4},                 {kProperty202, 4},          {kProperty203, 8},
    {kProperty204, 8},                 {kProperty205, 8},          {kProperty206, 8},
    {kPropertyEstimationOff, 1},
};
constexpr std::size_t kPropertyCount = sizeof kProperties / sizeof kProperties[0];
constexpr std::size_t kPropertyCountSize = 4;
constexpr std::size_t kPropertyPrefixSize = 8;  // id and size

constexpr std::size_t propertiesSectionSize() {
  std::size_t size = kPropertyCountSize;
  for (const PropertyLayout& p : kProperties) size += kPropertyPrefixSize + static_cast<std::size_t>(p.size);
  return size;
}
constexpr std::size_t kPropertiesSectionSize = 134;
static_assert(kPropertyCount == 10, "ten properties");
static_assert(propertiesSectionSize() == kPropertiesSectionSize, "the properties section is 134 bytes");

// The fixed values of properties 203-206.
constexpr double kProperty203Value = 3.141592653589793;
constexpr double kProperty204Value = -3.141592653589793;
constexpr double kProperty205Value = 1.5707963267948966;
constexpr double kProperty206Value = -1.5707963267948966;

// Size of one voxel's data in the point data section.
constexpr std::uint64_t voxelDataSize(std::uint64_t innerNodes, std::uint64_t points) {
  return kStructureWordSize * (innerNodes + points) + kPackedPointSize * points;
}

}  // namespace RcsFormat
