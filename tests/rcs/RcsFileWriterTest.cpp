/*
 * Tests OdPointCloudScanDatabaseImpl::writeToStream, which lays out an RCS file in four parts.
 * First comes a head holding the magic, header values, scan id and a three-entry section table.
 * Then come a voxel table with one fixed-size record per voxel, the voxels' point data joined end
 * to end, and a properties section. The fixture fills the database the way the converter does,
 * over voxels made by BuiltVoxels whose data sits in temporary files or in memory. It writes to a
 * file in the test folder and reads the bytes back through LittleEndianBytes at RcsFormat offsets.
 * Failure tests check that a missing data file stops the write before the head, and that a voxel
 * without depth counts raises an invalid index error.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "BuiltVoxels.h"
#include "KitInTempFolder.h"
#include "OdErrorTypes.h"
#include "RcsFileWriter.h"
#include "ScanDatabase.h"

namespace {

using namespace RcsFormat;

// A root cube of side 4.5 centred on the origin.
const OdGeExtents3d kCube(OdGePoint3d(-2.25, -2.25, -2.25), OdGePoint3d(2.25, 2.25, 2.25));

// A cube of side 2.25 whose minimum corner sits at x on the x axis, so successive voxels sit side
// by side.
OdGeExtents3d voxelBox(double x) { return OdGeExtents3d(OdGePoint3d(x, 0.0, 0.0), OdGePoint3d(x + 2.25, 2.25, 2.25)); }

class RcsFileWriter : public KitInTempFolder {
 protected:
  // A database as the converter fills it, over the test's voxels.
  void fill(OdPointCloudScanDatabaseImpl& db, bool estimated = true) const {
    db.setTranslation(OdGeVector3d(1000.5, -20.25, 3.0));
    db.setRotation(OdGeVector3d(0.0, 0.0, 0.0));
    db.setScale(OdGeVector3d(1.0, 1.0, 1.0));
    db.setSecondTranslation(OdGeVector3d(1000.5, -20.25, 3.0));
    db.setRootCube(kCube);
    db.setPointExtents(OdGeExtents3d(OdGePoint3d(-1.0, -2.0, -0.5), OdGePoint3d(1.0, 2.0, 0.5)));
    // With estimation on, the header's estimation field reads back as 2.
    db.setVoxelSizeEstimation(estimated);
    db.setHeaderBytes(1, 1, 1);
    // The properties section stores this range as 250 then 3.5, the maximum before the minimum.
    db.setIntensityRange(3.5f, 250.0f);
    db.setNormalizeIntensity(1);
    // The database keeps a pointer to the fixture's voxel list, so the list must outlive the
    // write.
    db.setVoxelList(&voxels.list);
  }

  // Writes the file and returns its bytes.
  std::string write(OdPointCloudScanDatabaseImpl& db) {
    const OdString path(output().c_str(), CP_UTF_8);
    {
      const OdStreamBufPtr out = odrxSystemServices()->createFile(path, kFileWrite, kShareReadWrite, kCreateAlways);
      db.writeToStream(out.get());
      // The writer must not keep a reference to the stream once writeToStream returns.
      EXPECT_EQ(out->numRefs(), 1) << "the writer dropped its reference";
    }
    return bytesOf(path);
  }

  std::string output() const { return folder() + "/scan.rcs"; }

  // Three voxels: one point; a root with leaf A and inner node B over two leaves; no points.
  void addThreeVoxels() {
    // Each add takes a box, the inner node counts per depth, the leaf counts per depth and the
    // packed points. This first voxel is a single leaf root holding one point.
    voxels.add(voxelBox(0.0), {}, {1}, {{10, 20, 30, 0x7F0A141Eu, 1325}});
    // Inner nodes sit at depths 0 and 1 and leaves at depths 1 and 2, for three points in all.
    voxels.add(voxelBox(2.25), {1, 1}, {0, 1, 2},
               {{0, 0, 0, 0x01020304u, 0}, {2250, 2250, 2250, 0xFFFFFFFFu, 16224}, {262143, 1, 2, 0, 12141}});
    // An inner root with no leaves and no points.
    voxels.add(voxelBox(4.5), {1}, {}, {});
  }

  BuiltVoxels voxels;
};

class RcsFileWriterVoxelCounts : public RcsFileWriter, public ::testing::WithParamInterface<int> {};

TEST_P(RcsFileWriterVoxelCounts, lays_out_head_voxel_table_point_data_and_properties) {
  const int n = GetParam();
  std::uint64_t dataSize = 0;
  std::uint64_t points = 0;
  for (int i = 0; i < n; ++i) {
    std::vector<TestPackedPoint> pts(static_cast<std::size_t>(i + 1));
    // Voxel i has an inner root and i + 1 leaves at depth 1, one point per leaf. voxelDataSize
    // takes the inner node total and the point count.
    voxels.add(voxelBox(2.25 * i), {1}, {0, i + 1}, pts);
    dataSize += voxelDataSize(1, i + 1);
    points += i + 1;
  }
  OdPointCloudScanDatabaseImpl db;
  fill(db);
  const std::string bytes = write(db);
  const LittleEndianBytes file{bytes};

  // The table is a count field followed by one record per voxel; with n = 0 it is the count alone.
  const std::uint64_t tableSize = kVoxelCountSize + kVoxelRecordSize * n;
  // The sections follow the head with no gaps, so the file size is the sum of the four parts.
  ASSERT_EQ(bytes.size(), kHeadSize + tableSize + dataSize + kPropertiesSectionSize);
  EXPECT_EQ(file.int32At(kSectionTableOffset), 3);
  const std::int64_t expected[3][3] = {
      {kSectionVoxelTable, static_cast<std::int64_t>(kHeadSize), static_cast<std::int64_t>(tableSize)},
      {kSectionPointData, static_cast<std::int64_t>(kHeadSize + tableSize), static_cast<std::int64_t>(dataSize)},
      {kSectionProperties, static_cast<std::int64_t>(kHeadSize + tableSize + dataSize),
       static_cast<std::int64_t>(kPropertiesSectionSize)}};
  for (int e = 0; e < 3; ++e) {
    // Each entry holds a section id, an offset and a size, as 64-bit values at +0, +8 and +16.
    const std::size_t at = kSectionTableOffset + kSectionCountSize + e * kSectionEntrySize;
    EXPECT_EQ(file.int64At(at), expected[e][0]) << "entry " << e;
    EXPECT_EQ(file.int64At(at + 8), expected[e][1]) << "entry " << e;
    EXPECT_EQ(file.int64At(at + 16), expected[e][2]) << "entry " << e;
  }
  // The voxel table opens with the number of voxels.
  EXPECT_EQ(file.uint64At(kHeadSize), static_cast<std::uint64_t>(n));
  EXPECT_EQ(file.uint64At(kTotalPointCountOffset), points);
  EXPECT_EQ(db.totalPointCount(), points);

  const std::size_t tableEnd = kSectionTableOffset + kSectionCountSize + 3 * kSectionEntrySize;
  // Three entries end at byte 373; from there up to kHeadSize the head must be zero-filled.
  EXPECT_EQ(tableEnd, 373u);
  // The gaps between the magic and the first header value, and between the header and the section
  // table, are also zero.
  EXPECT_TRUE(file.allZero(kMagicSize, kHeaderValueAOffset));
  EXPECT_TRUE(file.allZero(kHeaderEnd, kSectionTableOffset));
  EXPECT_TRUE(file.allZero(tableEnd, kHeadSize));
  EXPECT_EQ(db.sections().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Voxels, RcsFileWriterVoxelCounts, ::testing::Values(0, 1, 3, 40));

TEST_F(RcsFileWriter, writes_the_header_values_of_the_database) {
  addThreeVoxels();
  OdPointCloudScanDatabaseImpl db;
  fill(db);
  const std::string bytes = write(db);
  const LittleEndianBytes file{bytes};

  EXPECT_EQ(bytes.substr(0, kMagicSize), "ADOCT");
  EXPECT_EQ(file.int32At(kHeaderValueAOffset), 3);
  EXPECT_EQ(file.int32At(kHeaderValueBOffset), 2);
  EXPECT_EQ(file.pointAt(kTranslationOffset), OdGePoint3d(1000.5, -20.25, 3.0));
  EXPECT_EQ(file.pointAt(kRotationOffset), OdGePoint3d(0.0, 0.0, 0.0));
  EXPECT_EQ(file.pointAt(kScaleOffset), OdGePoint3d(1.0, 1.0, 1.0));
  EXPECT_EQ(file.pointAt(kSecondTranslationOffset), OdGePoint3d(1000.5, -20.25, 3.0));
  EXPECT_EQ(file.pointAt(kRootCubeMinOffset), kCube.minPoint());
  EXPECT_EQ(file.pointAt(kRootCubeMaxOffset), kCube.maxPoint());
  EXPECT_EQ(file.pointAt(kPointExtentsMinOffset), OdGePoint3d(-1.0, -2.0, -0.5));
  EXPECT_EQ(file.pointAt(kPointExtentsMaxOffset), OdGePoint3d(1.0, 2.0, 0.5));
  EXPECT_EQ(file.int32At(kHeaderValueCOffset), 131);
  EXPECT_EQ(file.int32At(kEstimationOffset), 2);
  // The three voxels hold 1 + 3 + 0 = 4 points.
  EXPECT_EQ(file.uint64At(kTotalPointCountOffset), 4u);
  EXPECT_EQ(bytes.substr(kHeaderBytesOffset, 3), std::string("\x01\x01\x01"));
}

TEST_F(RcsFileWriter, writes_a_fresh_braced_scan_id_and_keeps_it_in_the_database) {
  // A GUID in lowercase hex inside braces.
  const std::regex form("\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}");
  std::set<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    OdPointCloudScanDatabaseImpl db;
    fill(db);
    const std::string bytes = write(db);
    const std::string id = bytes.substr(kScanIdOffset, kScanIdSize);
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    // The id written to the file is the one the database keeps afterwards, under both scanId and
    // scanGuid.
    EXPECT_EQ(db.scanId(), OdString(id.c_str(), CP_UTF_8));
    EXPECT_EQ(db.scanGuid(), db.scanId());
    ids.insert(id);
  }
  // Three writes give three different ids, so a fresh id is made on each write.
  EXPECT_EQ(ids.size(), 3u);
}

TEST_F(RcsFileWriter, writes_one_record_per_voxel_in_list_order) {
  addThreeVoxels();
  OdPointCloudScanDatabaseImpl db;
  fill(db);
  const std::string bytes = write(db);
  const LittleEndianBytes file{bytes};

  struct Expected {
    std::int32_t levels;
    std::uint32_t points;
    std::vector<std::int32_t> inner;
    std::vector<std::int32_t> leaves;
  };
  // The levels follow from the deepest non-empty slot plus one, and the points from the leaf
  // total: voxel 1 has leaves at depths 1 and 2, which gives 3 levels and 3 points.
  const Expected expected[3] = {{1, 1, {}, {1}}, {3, 3, {1, 1}, {0, 1, 2}}, {1, 0, {1}, {}}};
  for (std::size_t v = 0; v < 3; ++v) {
    const std::size_t record = kHeadSize + kVoxelCountSize + v * kVoxelRecordSize;
    const OdRcsNodeOfMainOctree* const node = voxels.nodes[v].get();
    EXPECT_EQ(file.pointAt(record + kVoxelBoxMinOffset), node->box().minPoint());
    EXPECT_EQ(file.pointAt(record + kVoxelBoxMaxOffset), node->box().maxPoint());
    EXPECT_EQ(file.pointAt(record + kVoxelPointBoxMinOffset), node->pointBox().minPoint());
    EXPECT_EQ(file.pointAt(record + kVoxelPointBoxMaxOffset), node->pointBox().maxPoint());
    EXPECT_EQ(file.int32At(record + kVoxelLevelsOffset), expected[v].levels);
    EXPECT_EQ(file.uint32At(record + kVoxelPointCountOffset), expected[v].points);
    EXPECT_EQ(file.int32At(record + kVoxelFirstZeroOffset), 0);
    for (std::size_t d = 0; d < kDepthSlots; ++d) {
      // Slots beyond the lists given to add must be written as zero, up to kDepthSlots.
      const std::int32_t inner = d < expected[v].inner.size() ? expected[v].inner[d] : 0;
      const std::int32_t leaves = d < expected[v].leaves.size() ? expected[v].leaves[d] : 0;
      EXPECT_EQ(file.int32At(record + kVoxelInnerNodeCountsOffset + 4 * d), inner) << "voxel " << v << " depth " << d;
      EXPECT_EQ(file.int32At(record + kVoxelLeafCountsOffset + 4 * d), leaves) << "voxel " << v << " depth " << d;
    }
    EXPECT_EQ(file.int32At(record + kVoxelSecondZeroOffset), 0);
  }
}

TEST_F(RcsFileWriter, point_data_is_the_data_files_back_to_back) {
  addThreeVoxels();
  std::string concatenated;
  // Joined in list order, the order in which the writer must copy them.
  for (const OdRcsNodeOfMainOctree* node : voxels.list) concatenated += bytesOf(node->filePath());
  EXPECT_EQ(concatenated.size(), voxelDataSize(0, 1) + voxelDataSize(2, 3) + voxelDataSize(1, 0));

  OdPointCloudScanDatabaseImpl db;
  fill(db);
  const std::string bytes = write(db);
  const std::size_t start = kHeadSize + kVoxelCountSize + 3 * kVoxelRecordSize;
  EXPECT_EQ(bytes.substr(start, concatenated.size()), concatenated);
  // The writer copies the data files and leaves them in place.
  for (const OdRcsNodeOfMainOctree* node : voxels.list) EXPECT_TRUE(exists(node->filePath())) << "the writer keeps them";
}

TEST_F(RcsFileWriter, data_held_in_memory_takes_its_place_among_the_data_files) {
  addThreeVoxels();
  std::string concatenated;
  for (const OdRcsNodeOfMainOctree* node : voxels.list) concatenated += bytesOf(node->filePath());
  OdRcsNodeOfMainOctree* const held = voxels.nodes[1].get();
  const std::string heldBytes = bytesOf(held->filePath());
  // Voxel 1's bytes move from its file into memory. The output must not change, so held data is
  // copied in the same slot as a file would be.
  std::filesystem::remove(held->filePath().toUtf8());
  held->holdData(std::vector<OdUInt8>(heldBytes.begin(), heldBytes.end()));

  OdPointCloudScanDatabaseImpl db;
  fill(db);
  const std::string bytes = write(db);
  const std::size_t start = kHeadSize + kVoxelCountSize + 3 * kVoxelRecordSize;
  EXPECT_EQ(bytes.substr(start, concatenated.size()), concatenated);
}

TEST_F(RcsFileWriter, writes_ten_properties_with_fixed_angles) {
  OdPointCloudScanDatabaseImpl db;
  fill(db);
  const std::string bytes = write(db);
  const LittleEndianBytes file{bytes};
  // With no voxels, the properties section follows straight after the voxel count.
  std::size_t at = kHeadSize + kVoxelCountSize;
  ASSERT_EQ(bytes.size(), at + kPropertiesSectionSize);
  EXPECT_EQ(file.int32At(at), 10);
  at += 4;
  const std::int32_t ids[10] = {100, 101, 102, 201, 202, 203, 204, 205, 206, 301};
  const std::int32_t sizes[10] = {1, 4, 4, 4, 4, 8, 8, 8, 8, 1};
  std::size_t valueAt[10] = {};
  for (int p = 0; p < 10; ++p) {
    EXPECT_EQ(file.int32At(at), ids[p]);
    EXPECT_EQ(file.int32At(at + 4), sizes[p]);
    valueAt[p] = at + 8;
    // Each property is an id and a byte size, both 32-bit, followed by that many value bytes.
    at += 8 + sizes[p];
  }
  EXPECT_EQ(bytes.at(valueAt[0]), '\x01');
  EXPECT_EQ(file.floatAt(valueAt[1]), 250.0f);
  EXPECT_EQ(file.floatAt(valueAt[2]), 3.5f);
  EXPECT_EQ(file.int32At(valueAt[3]), 0);
  EXPECT_EQ(file.int32At(valueAt[4]), 0);
  // The four angle properties are written as pi, -pi, pi/2 and -pi/2, whatever the database holds.
  EXPECT_EQ(file.doubleAt(valueAt[5]), 3.141592653589793);
  EXPECT_EQ(file.doubleAt(valueAt[6]), -3.141592653589793);
  EXPECT_EQ(file.doubleAt(valueAt[7]), 1.5707963267948966);
  EXPECT_EQ(file.doubleAt(valueAt[8]), -1.5707963267948966);
  EXPECT_EQ(bytes.at(valueAt[9]), '\x00');
}

TEST_F(RcsFileWriter, missing_data_file_stops_the_write_before_the_header) {
  addThreeVoxels();
  std::filesystem::remove(voxels.nodes[1]->filePath().toUtf8());
  OdPointCloudScanDatabaseImpl db;
  fill(db);
  const OdString path(output().c_str(), CP_UTF_8);
  OdStreamBufPtr out = odrxSystemServices()->createFile(path, kFileWrite, kShareReadWrite, kCreateAlways);
  // The writer checks every data file before it writes anything.
  EXPECT_THROW(db.writeToStream(out.get()), OdError_FileNotFound);
  EXPECT_EQ(out->numRefs(), 1) << "the writer dropped its reference on the way out";
  // Releasing the stream lets bytesOf read the file. The magic must be absent, so the head was
  // never written.
  out.release();
  EXPECT_NE(bytesOf(path).substr(0, kMagicSize), "ADOCT");
}

TEST_F(RcsFileWriter, voxel_without_depth_counts_raises_invalid_index) {
  addThreeVoxels();
  // A default node with no depth counts is appended to the list, and writing its record raises an
  // invalid index error.
  voxels.nodes.emplace_back(new OdRcsNodeOfMainOctree);
  voxels.list.push_back(voxels.nodes.back().get());
  OdPointCloudScanDatabaseImpl db;
  fill(db);
  EXPECT_THROW(write(db), OdError_InvalidIndex);
}

}  // namespace
