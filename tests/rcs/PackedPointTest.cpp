/*
 * Tests the 16-byte packed point record and the builder step that writes those records to a
 * stream. wordP rebuilds bytes 0 to 7 as one little-endian 64-bit word, in which x, y and z take
 * 18 bits each at shifts 0, 18 and 36. hexOf renders bytes so that layouts can be compared
 * exactly. The record tests cover rounding and clamping of the offsets, the colour word in bytes 8
 * to 11 and the 14-bit normal index in bytes 12 and 13. The fixture fills and orders an
 * OdRcsVoxelBuilder through its probe, then checks what writePackedPoints writes and that it
 * empties the builder's point arrays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PackedPoint.h"
#include "VoxelBuilder.h"
#include "VoxelBuilderProbe.h"
#include "VoxelFixture.h"

namespace {

OdUInt64 wordP(const OdRcsPackedPoint& record) {
  OdUInt64 p = 0;
  // Byte 7 is shifted in first and ends up highest, so byte 0 becomes the least significant byte;
  // for example, bytes 01 00 ... 00 read as 1.
  for (int i = 7; i >= 0; --i) p = (p << 8) | record.bytes()[i];
  return p;
}

std::string hexOf(const OdUInt8* bytes, int count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    // The high nibble is written before the low one, so the byte 0x7F renders as "7F" and 0x0A as
    // "0A".
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

TEST(PackedPoint, starts_as_sixteen_zero_bytes) {
  const OdRcsPackedPoint record;
  EXPECT_EQ(hexOf(record.bytes(), 16), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

struct RoundingCase {
  float millimetres;
  OdUInt64 stored;
};

class PackedPointRounding : public ::testing::TestWithParam<RoundingCase> {};

// Each case is stored once in each axis. The same 18-bit value must show up unchanged at shifts 0,
// 18 and 36, with the other two fields left at zero.
TEST_P(PackedPointRounding, stores_the_offset_rounded_half_up_in_each_field) {
  const RoundingCase& c = GetParam();
  OdRcsPackedPoint record;
  record.setPosition(c.millimetres, 0.0f, 0.0f);
  EXPECT_EQ(wordP(record), c.stored);
  record.setPosition(0.0f, c.millimetres, 0.0f);
  EXPECT_EQ(wordP(record), c.stored << 18);
  record.setPosition(0.0f, 0.0f, c.millimetres);
  EXPECT_EQ(wordP(record), c.stored << 36);
}

// Halves round up rather than to even: 2.5 gives 3 and 3.5 gives 4. 262143 is 2^18 - 1, the
// largest value an 18-bit field holds, so 262143.5 and 1e9 clamp to it and -3 clamps to 0.
INSTANTIATE_TEST_SUITE_P(Offsets, PackedPointRounding,
                         ::testing::Values(RoundingCase{0.0f, 0}, RoundingCase{0.4f, 0}, RoundingCase{0.6f, 1},
                                           RoundingCase{2.5f, 3}, RoundingCase{3.5f, 4}, RoundingCase{1.4999f, 1},
                                           RoundingCase{235710.0f, 235710}, RoundingCase{262143.0f, 262143},
                                           // clamped: the writer never produces these
                                           RoundingCase{-3.0f, 0}, RoundingCase{262143.5f, 262143},
                                           RoundingCase{1e9f, 262143}));

TEST(PackedPoint, position_reads_back_and_leaves_the_top_bits_zero) {
  OdRcsPackedPoint record;
  record.setPosition(235710.0f, 1.0f, 262143.0f);
  // The three fields end at bit 54, so bits 54 to 63 of the word must stay clear even when z holds
  // its largest value.
  EXPECT_EQ(wordP(record) >> 54, 0u);
  float x, y, z;
  record.position(x, y, z);
  EXPECT_EQ(x, 235710.0f);
  EXPECT_EQ(y, 1.0f);
  EXPECT_EQ(z, 262143.0f);
}

TEST(PackedPoint, colour_word_is_stored_big_endian) {
  OdRcsPackedPoint record;
  const OdUInt32 color = 0x7F0A141Eu;  // intensity 7F, blue 0A, green 14, red 1E
  record.setColor(color);
  // The colour goes most significant byte first, unlike the position word, so 0x7F0A141E reads 7F
  // 0A 14 1E in bytes 8 to 11.
  EXPECT_EQ(hexOf(record.bytes() + 8, 4), "7F 0A 14 1E");
  EXPECT_EQ(record.color(), color);
}

TEST(PackedPoint, normal_index_takes_fourteen_bits_of_bytes_twelve_and_thirteen) {
  OdRcsPackedPoint record;
  record.setNormalIndex(16224);
  // 16224 is 0x3F60 and is stored low byte first, giving 60 3F. Writing 0xFFFF shows that only 14
  // bits are kept: 0x3FFF gives FF 3F, and bytes 14 and 15 stay zero.
  EXPECT_EQ(hexOf(record.bytes() + 12, 4), "60 3F 00 00");
  EXPECT_EQ(record.normalIndex(), 16224);
  record.setNormalIndex(0xFFFF);
  EXPECT_EQ(hexOf(record.bytes() + 12, 4), "FF 3F 00 00");
}

TEST(PackedPoint, fields_do_not_disturb_one_another) {
  OdRcsPackedPoint record;
  record.setColor(0xFFFFFFFFu);
  record.setNormalIndex(0x3FFF);
  record.setPosition(262143.0f, 262143.0f, 262143.0f);
  // Writing all-ones positions first shows that a later setPosition clears the old bits instead of
  // ORing into them.
  record.setPosition(1.0f, 2.0f, 3.0f);
  record.setNormalIndex(5);
  EXPECT_EQ(record.color(), 0xFFFFFFFFu);
  EXPECT_EQ(record.normalIndex(), 5);
  EXPECT_EQ(wordP(record), 1u | (2u << 18) | (OdUInt64(3) << 36));
  EXPECT_EQ(hexOf(record.bytes() + 14, 2), "00 00");
}

// writePackedPoints over points placed by hand relative to the voxel's corner.
class WritePackedPoints : public VoxelInTempFolder {
 protected:
  // The cube side of 235.71 gives a largest offset of 235710 mm, which fits under the 18-bit limit
  // of 262143.
  std::string write(const std::vector<OdRcsWorkPoint>& points, const OdGePoint3d& corner) {
    OdRcsNodeOfMainOctree voxel;
    voxel.setBox(cubeAt(corner, 235.71));
    OdRcsVoxelBuilder builder(&voxel);
    // The points are loaded, ordered in their loaded order and all marked as kept, so the output
    // holds one record per input point in input order.
    OdRcsVoxelBuilderProbe::points(builder).assign(points.begin(), points.end());
    OdRcsVoxelBuilderProbe::orderLoadedPoints(builder);
    OdRcsVoxelBuilderProbe::setKeptCount(builder, static_cast<OdUInt32>(points.size()));
    const OdString path = odrcsNewTempFileName();
    {
      const OdStreamBufPtr out =
          odrxSystemServices()->createFile(path, kFileWrite, kShareReadWrite, kCreateAlways);
      builder.writePackedPoints(*out);
    }
    // writePackedPoints releases both the loaded array and the ordered array once the records are
    // written.
    EXPECT_TRUE(OdRcsVoxelBuilderProbe::points(builder).empty());
    EXPECT_EQ(OdRcsVoxelBuilderProbe::orderedPoints(builder), nullptr);
    return bytesOf(path);
  }

  static OdUInt64 wordAt(const std::string& bytes, std::size_t record) {
    OdUInt64 p = 0;
    // Record r starts at byte 16 * r; this reads its first 8 bytes little-endian, as wordP does.
    for (int i = 7; i >= 0; --i) p = (p << 8) | static_cast<unsigned char>(bytes[16 * record + i]);
    return p;
  }
};

TEST_F(WritePackedPoints, rounds_offsets_to_single_precision_before_millimetres) {
  const OdGePoint3d corner(-10.0, 20.0, -0.5);
  std::vector<OdRcsWorkPoint> points = {
      workPoint(corner.x, corner.y, corner.z),                    // the minimum corner packs as 0
      workPoint(corner.x + 0.0004, corner.y + 0.0006, corner.z),  // 0 and 1 mm
      workPoint(corner.x + 140.0004999, corner.y, corner.z),      // k + 0.4999 mm is k + 0.5 in single precision
      workPoint(corner.x + 235.71, corner.y + 235.71, corner.z + 235.71)};  // the largest voxel side
  points[1].normalIndex = 16224;
  const std::string bytes = write(points, corner);
  ASSERT_EQ(bytes.size(), 4u * 16u);
  EXPECT_EQ(wordAt(bytes, 0), 0u);
  EXPECT_EQ(wordAt(bytes, 1), OdUInt64(1) << 18);
  // 140000.4999 mm becomes 140000.5 in single precision and then rounds half up to 140001.
  EXPECT_EQ(wordAt(bytes, 2), 140001u);
  EXPECT_EQ(wordAt(bytes, 3), 235710u | (OdUInt64(235710) << 18) | (OdUInt64(235710) << 36));
  // Record 1 starts at byte 16, so this covers its bytes 8 to 15. The last four, 60 3F 00 00, are
  // the normal index 16224 set above.
  EXPECT_EQ(hexOf(reinterpret_cast<const OdUInt8*>(bytes.data()) + 16 + 8, 8), "FF 80 40 20 60 3F 00 00");
}

TEST_F(WritePackedPoints, an_ordered_point_missing_from_the_array_is_an_invalid_index) {
  OdRcsNodeOfMainOctree voxel;
  voxel.setBox(cubeAt(OdGePoint3d(0, 0, 0), 1.0));
  OdRcsVoxelBuilder builder(&voxel);
  OdRcsVoxelBuilderProbe::points(builder).append(workPoint(0.5, 0.5, 0.5));
  OdRcsVoxelBuilderProbe::orderLoadedPoints(builder);
  // The kept count of 2 exceeds the single ordered point, so writing the second record must fail
  // with OdError_InvalidIndex.
  OdRcsVoxelBuilderProbe::setKeptCount(builder, 2);
  const OdStreamBufPtr out =
      odrxSystemServices()->createFile(odrcsNewTempFileName(), kFileWrite, kShareReadWrite, kCreateAlways);
  EXPECT_THROW(builder.writePackedPoints(*out), OdError_InvalidIndex);
}

}  // namespace
