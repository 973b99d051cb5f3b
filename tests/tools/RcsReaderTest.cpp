/*
 * Tests the rcsread reader against scan files built byte by byte with HandmadeRcs. It covers
 * header fields and typed properties, finding sections by type, where each voxel's data sits, and
 * how points decode into local and world coordinates, colour and normals. Each test writes its
 * model to scan.rcs in the fixture's own temporary folder. It then opens the file with RcsReader
 * and checks header(), voxels(), readVoxel() and readAllPoints() against numbers the model fixes.
 * The damage cases serialize the model, may cut the bytes, and expect a ReadError that names the
 * path and the fault.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "HandmadeRcs.h"
#include "RcsReader.h"
#include "TempFolder.h"

namespace {

using rcsread::RcsReader;
using rcsread::ReadError;

class RcsReaderFile : public ::testing::Test {
 protected:
  // Each fixture instance owns its own TempFolder, so every test writes to a separate scan.rcs.
  std::string path() const { return m_temp.path() + "/scan.rcs"; }

  // Two voxels: one point at (10, 20, 30) mm; a root over three leaves one level down.
  static HandmadeRcs twoVoxels() {
    HandmadeRcs rcs;
    HandmadeVoxel a;
    a.min[0] = -2.0;
    a.min[1] = -1.0;
    a.min[2] = 0.5;
    a.leaves = {1};
    // packedRecord takes millimetre offsets from the voxel's min corner, the colour word and the
    // normal index. With min (-2, -1, 0.5) this point decodes to local (-1.99, -0.98, 0.53).
    a.points = {packedRecord(10, 20, 30, 0x7F0A141Eu, 1325)};
    HandmadeVoxel b;
    b.levels = 2;
    b.inner = {1};
    b.leaves = {0, 3};
    b.points = {packedRecord(0, 0, 0, 0xFF000000u, 16224), packedRecord(262143, 1, 2, 0x00FFFFFFu, 0),
                packedRecord(500, 600, 700, 0x80402010u, 12141)};
    rcs.voxels = {a, b};
    // Matches the one point of the first voxel plus the three of the second; the header reports
    // this as totalPointCount.
    rcs.totalPoints = 4;
    return rcs;
  }

 private:
  vxtest::TempFolder m_temp{"rcsread-test"};
};

TEST_F(RcsReaderFile, reads_header_fields) {
  HandmadeRcs rcs = twoVoxels();
  // With estimation 1 the file also carries kPropertyEstimationOff as 1; the unchanged model gives
  // 0 there, as the next test checks.
  rcs.estimation = 1;
  rcs.writeTo(path());
  const RcsReader reader(path());
  const rcsread::Header& h = reader.header();
  // Everything except estimation comes from HandmadeRcs's own defaults, since twoVoxels sets none
  // of these fields.
  EXPECT_EQ(h.magic, "ADOCT");
  EXPECT_EQ(h.valueA, 3);
  EXPECT_EQ(h.valueB, 2);
  EXPECT_EQ(h.translation, (rcsread::Vec3{100, 200, 300}));
  EXPECT_EQ(h.secondTranslation, (rcsread::Vec3{100, 200, 300}));
  EXPECT_EQ(h.scale, (rcsread::Vec3{1, 1, 1}));
  EXPECT_EQ(h.rootCubeMin, (rcsread::Vec3{-8, -8, -8}));
  EXPECT_EQ(h.rootCubeMax, (rcsread::Vec3{8, 8, 8}));
  EXPECT_EQ(h.pointExtentsMin, (rcsread::Vec3{-1, -2, -3}));
  EXPECT_EQ(h.pointExtentsMax, (rcsread::Vec3{1, 2, 3}));
  EXPECT_EQ(h.valueC, 131);
  EXPECT_EQ(h.estimation, 1);
  EXPECT_EQ(h.totalPointCount, 4u);
  // Only the sum of the three header bytes is fixed, not each byte.
  EXPECT_EQ(h.headerBytes[0] + h.headerBytes[1] + h.headerBytes[2], 3);
  EXPECT_EQ(h.scanId, "{00112233-4455-6677-8899-aabbccddeeff}");
  EXPECT_EQ(reader.byteProperty(RcsFormat::kPropertyEstimationOff), 1);
  EXPECT_EQ(reader.floatProperty(RcsFormat::kPropertyMaxIntensity), 900.0f);
  EXPECT_EQ(reader.floatProperty(RcsFormat::kPropertyMinIntensity), -5.0f);
  EXPECT_EQ(reader.doubleProperty(RcsFormat::kProperty205), 1.5707963267948966);
}

TEST_F(RcsReaderFile, finds_sections_by_type_whatever_their_order_and_skips_unknown_properties) {
  HandmadeRcs rcs = twoVoxels();
  // Reverses the section table, so the reader has to find each section by its type rather than by
  // its position.
  rcs.tableOrder = {2, 1, 0};
  // One unknown id with a five-byte value and one with an empty value; the reader keeps both as
  // properties but must still read the known ones after them.
  rcs.extraProperties = {{999, "abcde"}, {7, ""}};
  rcs.writeTo(path());
  RcsReader reader(path());
  EXPECT_EQ(reader.sections().front().type, RcsFormat::kSectionProperties);
  ASSERT_EQ(reader.voxels().size(), 2u);
  EXPECT_EQ(reader.readAllPoints().size(), 4u);
  // The count includes the two extra properties.
  EXPECT_EQ(reader.properties().size(), 12u);
  EXPECT_EQ(reader.findProperty(999)->value.size(), 5u);
  EXPECT_EQ(reader.floatProperty(RcsFormat::kPropertyMaxIntensity), 900.0f) << "read past the unknown ones";
  EXPECT_EQ(reader.byteProperty(RcsFormat::kPropertyEstimationOff), 0);
}

TEST_F(RcsReaderFile, places_each_voxels_points_after_the_data_of_the_voxels_before_it) {
  twoVoxels().writeTo(path());
  RcsReader reader(path());
  const rcsread::VoxelData first = reader.readVoxel(0);
  const rcsread::VoxelData second = reader.readVoxel(1);
  // Point data starts right after the head, the voxel count and the two voxel records, with no
  // gap.
  const std::uint64_t dataStart = RcsFormat::kHeadSize + RcsFormat::kVoxelCountSize + 2 * RcsFormat::kVoxelRecordSize;
  EXPECT_EQ(first.offset, dataStart);
  // 4 bytes per structure word and 16 per point: one word and one point give 20 bytes.
  EXPECT_EQ(first.size, 4u * 1 + 16u * 1);
  EXPECT_EQ(second.offset, dataStart + first.size);
  // Four words and three points give 4 * 4 + 16 * 3 = 64 bytes, starting where the first voxel's
  // 20 bytes end.
  EXPECT_EQ(second.size, 4u * (1 + 3) + 16u * 3);
  EXPECT_EQ(second.structureWords, 4u);
  EXPECT_EQ(reader.voxels()[1].leafTotal(), 3u);

  const rcsread::Point& p = first.points.at(0);
  // Local is the voxel's min corner plus the millimetre offset in metres; world adds the default
  // header translation (100, 200, 300) at unit scale.
  EXPECT_DOUBLE_EQ(p.local.x, -2.0 + 0.010);
  EXPECT_DOUBLE_EQ(p.local.y, -1.0 + 0.020);
  EXPECT_DOUBLE_EQ(p.local.z, 0.5 + 0.030);
  EXPECT_DOUBLE_EQ(p.world.x, 100.0 - 2.0 + 0.010);
  EXPECT_DOUBLE_EQ(p.world.y, 200.0 - 1.0 + 0.020);
  EXPECT_DOUBLE_EQ(p.world.z, 300.0 + 0.5 + 0.030);
  // The colour word holds red in its low byte, then green and blue, with intensity in the top
  // byte: 0x7F0A141E splits into 0x1E, 0x14, 0x0A and 0x7F.
  EXPECT_EQ(p.red, 0x1E);
  EXPECT_EQ(p.green, 0x14);
  EXPECT_EQ(p.blue, 0x0A);
  EXPECT_EQ(p.intensity, 0x7F);
  EXPECT_EQ(p.color, 0x7F0A141Eu);
  EXPECT_EQ(p.normalIndex, 1325);
  EXPECT_NEAR(p.normal[0], 0.99977f, 1e-5);

  const rcsread::Point& far = second.points.at(1);
  // The large offset comes back unchanged, and local x is exactly offset * 0.001 because the
  // second voxel keeps min x at 0.
  EXPECT_EQ(far.offsetMm[0], 262143u);
  EXPECT_DOUBLE_EQ(far.local.x, 0.001 * 262143.0);
  // Normal index 16224 is the no-normal value, and the reader then gives a zero direction.
  EXPECT_EQ(second.points.at(0).normalIndex, RcsFormat::kNoNormal);
  EXPECT_EQ(second.points.at(0).normal, (rcsread::Direction{0.0f, 0.0f, 0.0f}));
  EXPECT_GT(second.points.at(2).normal[2], 0.999f) << "12141 is the +z face's middle cell";
}

TEST_F(RcsReaderFile, reports_non_zero_structure_words_and_spare_bits) {
  HandmadeRcs rcs = twoVoxels();
  // One structure word of the second voxel is written non-zero, and its first point gets 0x3FF in
  // the spare bits (packedRecord's sixth argument).
  rcs.voxels[1].nonZeroWordValue = 0x01000000u;
  rcs.voxels[1].points[0] = packedRecord(1, 2, 3, 0, 0, 0x3FF);
  rcs.writeTo(path());
  RcsReader reader(path());
  const rcsread::VoxelData data = reader.readVoxel(1);
  EXPECT_EQ(data.nonZeroStructureWords, 1u);
  EXPECT_EQ(data.points.at(0).spareBits, 0x3FFu);
  // A point written without spare bits reads back 0.
  EXPECT_EQ(data.points.at(1).spareBits, 0u);
}

TEST_F(RcsReaderFile, world_coordinates_scale_then_turn_about_x_y_z_then_move) {
  HandmadeRcs rcs;
  HandmadeVoxel v;
  v.leaves = {1};
  // Rotations are in degrees about x, y and z in that order, applied after scaling and before the
  // move by the translation.
  v.points = {packedRecord(0, 1000, 0, 0, 0)};  // local (0, 1, 0)
  rcs.voxels = {v};
  rcs.scale[0] = rcs.scale[1] = rcs.scale[2] = 2.0;
  rcs.rotation[0] = 90.0;
  rcs.rotation[2] = 90.0;
  rcs.writeTo(path());
  RcsReader reader(path());
  const rcsread::Point p = reader.readAllPoints().at(0);
  // (0, 1, 0) -> (0, 2, 0) -> about x (0, 0, 2) -> about z unchanged.
  EXPECT_NEAR(p.world.x, 100.0, 1e-12);
  EXPECT_NEAR(p.world.y, 200.0, 1e-12);
  EXPECT_NEAR(p.world.z, 302.0, 1e-12);
}

// One way to damage a file: apply changes the model, cut reshapes the serialized bytes, and
// message is a substring the error text must contain.
struct Damage {
  const char* name;
  std::function<void(HandmadeRcs&)> apply;
  std::function<std::string(const std::string&)> cut;
  const char* message;
};

// The cut that leaves the bytes as they are.
std::string whole(const std::string& bytes) { return bytes; }

class RcsReaderDamage : public RcsReaderFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(RcsReaderDamage, rejects_the_file_naming_it_and_the_fault) {
  const Damage& d = GetParam();
  HandmadeRcs rcs = twoVoxels();
  d.apply(rcs);
  {
    // The bytes are written here instead of through writeTo, so that cut can run on them first;
    // the scope closes the stream before the reader opens the file.
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out << d.cut(rcs.bytes());
  }
  // Both opening and reading every point are inside the try, so a fault found at either stage
  // counts.
  try {
    RcsReader reader(path());
    reader.readAllPoints();
    ADD_FAILURE() << d.name << " was accepted";
  } catch (const ReadError& e) {
    const std::string what = e.what();
    // The error must name the file as well as the fault.
    EXPECT_NE(what.find(path()), std::string::npos) << what;
    EXPECT_NE(what.find(d.message), std::string::npos) << what;
  }
}

// Each named fault runs as its own test. The short head keeps only the first 98604 bytes, and
// dropping a type from tableOrder leaves that section out. A size or offset adjusted by one makes
// a voxel or the properties overrun their section, and the extra zero byte keeps the file length
// in step with the moved properties.
INSTANTIATE_TEST_SUITE_P(
    Faults, RcsReaderDamage,
    ::testing::Values(
        Damage{"other magic", [](HandmadeRcs& r) { r.magic = "ADOCX"; }, whole, "not an RCS scan"},
        Damage{"short head", [](HandmadeRcs&) {}, [](const std::string& b) { return b.substr(0, 98604); },
               "shorter than"},
        Damage{"no voxel table", [](HandmadeRcs& r) { r.tableOrder = {1, 2}; }, whole, "no voxel table"},
        Damage{"no point data", [](HandmadeRcs& r) { r.tableOrder = {0, 2}; }, whole, "no point data"},
        Damage{"section past the end", [](HandmadeRcs&) {},
               [](const std::string& b) { return b.substr(0, b.size() - 1); }, "outside the file"},
        Damage{"voxel data past its section", [](HandmadeRcs& r) { r.pointDataSizeAdjust = -1; }, whole,
               "runs past the point data section"},
        Damage{"properties cut short", [](HandmadeRcs& r) { r.propertiesOffsetAdjust = 1; },
               [](const std::string& b) { return b + std::string(1, '\0'); }, "properties run past"}),
    [](const ::testing::TestParamInfo<Damage>& info) {
      // gtest test names may hold only letters, digits and underscores, so spaces become
      // underscores.
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

TEST(RcsReader, missing_file_is_named) {
  try {
    // The constructor alone must throw, and its message must contain the path it was given.
    RcsReader reader("/nonexistent/folder/scan.rcs");
    ADD_FAILURE();
  } catch (const ReadError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/folder/scan.rcs"), std::string::npos);
  }
}

}  // namespace
