/*
 * Tests the scan database in two parts. The first builds OdPointCloudScanDatabaseImpl directly and
 * checks its defaults, the voxel iterator, the estimation switch, and how translation, rotation
 * and scale combine into the local-to-world transform. The ScanFile fixture then drives the
 * converter's last step: fillFrom turns a summary with world extents into the database, and
 * odrcsWriteScanFile writes the file and deletes the voxel data files. Those tests check bytes at
 * fixed offsets and which temp files remain after success and after each kind of failure. A
 * write-protected output is tested in a forked child, so a run as the superuser still meets the
 * refusal.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "BuiltVoxels.h"
#include "FileSizeLimit.h"
#include "KitInTempFolder.h"
#include "OdErrorTypes.h"
#include "ScanDatabase.h"

namespace {

using namespace RcsFormat;

// Compares within 1e-12, because points that pass through a rotation are not exact.
void expectNear(const OdGePoint3d& actual, const OdGePoint3d& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
  EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST(ScanDatabase, starts_with_the_format_defaults) {
  const OdPointCloudScanDatabaseImpl db;
  EXPECT_EQ(db.translation(), OdGeVector3d(0, 0, 0));
  EXPECT_EQ(db.rotation(), OdGeVector3d(0, 0, 0));
  EXPECT_EQ(db.scale(), OdGeVector3d(0, 0, 0)) << "the writer sets the scale before it is used";
  EXPECT_EQ(db.rootCube(), OdGeExtents3d());
  EXPECT_EQ(db.pointExtents(), OdGeExtents3d());
  EXPECT_EQ(db.estimationValue(), 0);
  EXPECT_FALSE(db.isVoxelSizeEstimationOff());
  EXPECT_EQ(db.totalPointCount(), 0u);
  EXPECT_EQ(db.voxelCount(), 0u);
  EXPECT_TRUE(db.scanId().isEmpty());
  EXPECT_TRUE(db.scanFilePath().isEmpty());
  // All three header bytes start at zero, and fillFrom sets each of them to 1.
  EXPECT_EQ(db.headerByte224() + db.headerByte225() + db.headerByte226(), 0);
  EXPECT_EQ(db.normalizeIntensity(), 0);
  EXPECT_EQ(db.maxIntensity(), 0.0f);
  EXPECT_EQ(db.minIntensity(), 0.0f);
  EXPECT_EQ(db.property201(), 0);
  EXPECT_EQ(db.property202(), 0);
  EXPECT_TRUE(db.sections().isEmpty());
  EXPECT_TRUE(db.newVoxelIterator().isNull()) << "no voxels, no iterator";
}

TEST(ScanDatabase, voxel_iterator_steps_through_its_voxels_in_order) {
  OdArray<OdRcsVoxelPtr> voxels;
  voxels.append(OdRcsVoxelPtr(new OdRcsVoxel));
  voxels.append(OdRcsVoxelPtr(new OdRcsVoxel));
  // The iterator walks the array it is given, in order, and voxel() is null once it is done.
  OdRcsVoxelIteratorImpl it(voxels);
  for (const OdRcsVoxelPtr& expected : voxels) {
    ASSERT_FALSE(it.done());
    EXPECT_EQ(it.voxel().get(), expected.get());
    it.next();
  }
  EXPECT_TRUE(it.done());
  EXPECT_TRUE(it.voxel().isNull());
  it.next();
  EXPECT_TRUE(it.done()) << "stepping past the end stays at the end";
}

TEST(ScanDatabase, estimation_switch_sets_value_and_off_byte_together) {
  OdPointCloudScanDatabaseImpl db;
  db.setVoxelSizeEstimation(true);
  // These constants are the values written at kEstimationOffset, 2 for on and 1 for off, as the
  // file test checks.
  EXPECT_EQ(db.estimationValue(), kEstimationOn);
  EXPECT_FALSE(db.isVoxelSizeEstimationOff());
  db.setVoxelSizeEstimation(false);
  EXPECT_EQ(db.estimationValue(), kEstimationOff);
  EXPECT_TRUE(db.isVoxelSizeEstimationOff());
}

TEST(ScanDatabase, local_to_world_scales_then_turns_about_x_y_z_then_moves) {
  OdPointCloudScanDatabaseImpl db;
  db.setTranslation(OdGeVector3d(10, 20, 30));
  db.setScale(OdGeVector3d(1, 1, 1));
  // With unit scale and no rotation the transform is exactly the translation, compared with zero
  // tolerance.
  EXPECT_TRUE(db.localToWorld().isEqualTo(OdGeMatrix3d::translation(OdGeVector3d(10, 20, 30)), 0.0));

  db.setScale(OdGeVector3d(2, 2, 2));
  db.setRotation(OdGeVector3d(90, 0, 90));
  // x first: (0, 1, 0) -> (0, 2, 0) -> about x (0, 0, 2) -> about z unchanged -> moved.
  expectNear(db.localToWorld() * OdGePoint3d(0, 1, 0), OdGePoint3d(10, 20, 32));
  // (1, 0, 0) -> (2, 0, 0) -> about x unchanged -> about z (0, 2, 0) -> moved.
  expectNear(db.localToWorld() * OdGePoint3d(1, 0, 0), OdGePoint3d(10, 22, 30));
  // (1,0,0) is scaled to (2,0,0), turned 90 degrees about y to (0,0,-2), then moved by (10,20,30)
  // to (10,20,28).
  db.setRotation(OdGeVector3d(0, 90, 0));
  expectNear(db.localToWorld() * OdGePoint3d(1, 0, 0), OdGePoint3d(10, 20, 28));
}

TEST(ScanDatabase, world_point_extents_are_the_local_box_moved) {
  OdPointCloudScanDatabaseImpl db;
  db.setScale(OdGeVector3d(1, 1, 1));
  db.setTranslation(OdGeVector3d(12, 24, 30.5));
  db.setPointExtents(OdGeExtents3d(OdGePoint3d(-2, -4, -0.5), OdGePoint3d(2, 4, 0.5)));
  // The local box (-2,-4,-0.5)–(2,4,0.5) plus the translation (12,24,30.5) gives
  // (10,20,30)–(14,28,31). With unit scale and no rotation, only the move applies.
  EXPECT_EQ(db.worldPointExtents(), OdGeExtents3d(OdGePoint3d(10, 20, 30), OdGePoint3d(14, 28, 31)));
}

// The converter's last step: fill the database, write the file, delete the data files.
class ScanFile : public KitInTempFolder {
 protected:
  // The summary is in world terms: extents (10,20,30)–(14,28,31) around the translation
  // (12,24,30.5), a root cube of half side 4.5, and a pointer to the voxel list. The BuiltVoxels
  // must therefore outlive the summary.
  OdRcsScanSummary summaryOf(BuiltVoxels& voxels, bool estimated) const {
    OdRcsScanSummary summary;
    summary.translation = OdGeVector3d(12, 24, 30.5);
    summary.extents = OdGeExtents3d(OdGePoint3d(10, 20, 30), OdGePoint3d(14, 28, 31));
    summary.rootCube = OdGeExtents3d(OdGePoint3d(-4.5, -4.5, -4.5), OdGePoint3d(4.5, 4.5, 4.5));
    summary.estimateVoxelSize = estimated;
    summary.minIntensity = 1.0f;
    summary.maxIntensity = 2.0f;
    summary.voxels = &voxels.list;
    return summary;
  }
  // The output sits in the fixture's temp folder, so tempFiles lists it together with any data
  // files that remain.
  OdString outputPath() const { return OdString((folder() + "/out.rcs").c_str(), CP_UTF_8); }
};

TEST_F(ScanFile, fill_moves_the_extents_into_the_local_frame) {
  BuiltVoxels voxels;
  OdPointCloudScanDatabaseImpl db;
  db.fillFrom(summaryOf(voxels, true));
  EXPECT_EQ(db.translation(), OdGeVector3d(12, 24, 30.5));
  EXPECT_EQ(db.secondTranslation(), OdGeVector3d(12, 24, 30.5));
  EXPECT_EQ(db.rotation(), OdGeVector3d(0, 0, 0));
  EXPECT_EQ(db.scale(), OdGeVector3d(1, 1, 1));
  // These are the world extents less the translation: (10-12, 20-24, 30-30.5) = (-2,-4,-0.5), and
  // likewise for the maximum.
  EXPECT_EQ(db.pointExtents(), OdGeExtents3d(OdGePoint3d(-2, -4, -0.5), OdGePoint3d(2, 4, 0.5)));
  EXPECT_EQ(db.headerByte224(), 1);
  EXPECT_EQ(db.headerByte225(), 1);
  EXPECT_EQ(db.headerByte226(), 1);
  EXPECT_EQ(db.normalizeIntensity(), 1);
  EXPECT_EQ(db.minIntensity(), 1.0f);
  EXPECT_EQ(db.maxIntensity(), 2.0f);
  EXPECT_TRUE(db.newVoxelIterator().isNull()) << "the writer's voxels are not the loaded voxels array";
}

class ScanFileEstimation : public ScanFile, public ::testing::WithParamInterface<bool> {};

TEST_P(ScanFileEstimation, records_the_estimation_switch_in_header_and_property) {
  const bool estimated = GetParam();
  BuiltVoxels voxels;
  odrcsWriteScanFile(outputPath(), summaryOf(voxels, estimated));
  const std::string bytes = bytesOf(outputPath());
  const LittleEndianBytes file{bytes};
  // The estimation value is 2 when on and 1 when off, while the file's last byte is 0 when on and
  // 1 when off.
  EXPECT_EQ(file.int32At(kEstimationOffset), estimated ? 2 : 1);
  EXPECT_EQ(bytes.at(bytes.size() - 1), estimated ? '\x00' : '\x01') << "property 301 ends the file";
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, ScanFileEstimation, ::testing::Bool());

TEST_F(ScanFile, writes_the_centre_twice_and_deletes_every_data_file) {
  BuiltVoxels voxels;
  // Each add makes a data file for its voxel, hence two temp files before the write. The record
  // lists hold one and two entries, which the total count of 3 reflects.
  voxels.add(OdGeExtents3d(OdGePoint3d(-2.25, -2.25, -2.25), OdGePoint3d(0, 0, 0)), {}, {1}, {{1, 2, 3, 0, 0}});
  voxels.add(OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(2.25, 2.25, 2.25)), {1}, {0, 2}, {{}, {5, 5, 5, 0, 0}});
  ASSERT_EQ(tempFiles().size(), 2u);

  odrcsWriteScanFile(outputPath(), summaryOf(voxels, true));
  const std::string bytes = bytesOf(outputPath());
  const LittleEndianBytes file{bytes};
  // The centre is written twice, once as the translation and once as the second translation.
  EXPECT_EQ(file.pointAt(kTranslationOffset), OdGePoint3d(12, 24, 30.5));
  EXPECT_EQ(file.pointAt(kSecondTranslationOffset), OdGePoint3d(12, 24, 30.5));
  EXPECT_EQ(file.pointAt(kRotationOffset), OdGePoint3d(0, 0, 0));
  EXPECT_EQ(file.pointAt(kScaleOffset), OdGePoint3d(1, 1, 1));
  EXPECT_EQ(file.pointAt(kPointExtentsMinOffset), OdGePoint3d(-2, -4, -0.5));
  EXPECT_EQ(file.pointAt(kPointExtentsMaxOffset), OdGePoint3d(2, 4, 0.5));
  EXPECT_EQ(file.uint64At(kTotalPointCountOffset), 3u);
  // Only the output remains, because a successful write deletes every voxel's data file.
  EXPECT_EQ(tempFiles(), std::vector<std::string>{"out.rcs"});
}

TEST_F(ScanFile, failed_write_keeps_the_data_files) {
  BuiltVoxels voxels;
  voxels.add(OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(1, 1, 1)), {}, {1}, {{1, 2, 3, 0, 0}});
  voxels.add(OdGeExtents3d(OdGePoint3d(1, 0, 0), OdGePoint3d(2, 1, 1)), {}, {1}, {{1, 2, 3, 0, 0}});
  // Deleting the second voxel's data file makes the write fail part-way, and the first voxel's
  // file must survive that failure.
  std::filesystem::remove(voxels.nodes[1]->filePath().toUtf8());
  EXPECT_THROW(odrcsWriteScanFile(outputPath(), summaryOf(voxels, true)), OdError_FileNotFound);
  EXPECT_TRUE(exists(voxels.nodes[0]->filePath()));
}

TEST_F(ScanFile, output_that_cannot_be_created_keeps_the_data_files) {
  BuiltVoxels voxels;
  voxels.add(OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(1, 1, 1)), {}, {1}, {{1, 2, 3, 0, 0}});
  // The output's folder does not exist.
  const OdString path((folder() + "/no-such-folder/out.rcs").c_str(), CP_UTF_8);
  try {
    odrcsWriteScanFile(path, summaryOf(voxels, true));
    ADD_FAILURE() << "a missing folder cannot take the scan";
  } catch (const OdError_FileNotFound& error) {
    EXPECT_EQ(error.fileName(), path) << "the error names the output, not the file beside it";
  }
  EXPECT_TRUE(exists(voxels.nodes[0]->filePath()));
}

TEST_F(ScanFile, replaces_an_existing_output_file) {
  {
    std::ofstream old((folder() + "/out.rcs").c_str(), std::ios::binary);
    // An older, larger file already sits at the output path.
    old << std::string(200000, 'x');
  }
  BuiltVoxels voxels;
  odrcsWriteScanFile(outputPath(), summaryOf(voxels, true));
  // The size is exactly that of a scan with no voxels, so none of the old 200000 bytes survive
  // past its end.
  EXPECT_EQ(sizeOf(outputPath()), kHeadSize + kVoxelCountSize + kPropertiesSectionSize);
}

// A write that fails (here at a file-size cap, as on a full disk) leaves the scan already at the
// path byte for byte, no half-written file beside it, and the data files for another try.
TEST_F(ScanFile, failed_write_leaves_the_previous_scan_byte_for_byte) {
  {
    // A first scan with one voxel is written, and its bytes are kept for comparison.
    BuiltVoxels first;
    first.add(OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(1, 1, 1)), {}, {1}, {{1, 2, 3, 0, 0}});
    odrcsWriteScanFile(outputPath(), summaryOf(first, true));
  }
  const std::string previous = bytesOf(outputPath());
  ASSERT_GT(previous.size(), kHeadSize);

  BuiltVoxels second;
  for (int i = 0; i < 3; ++i)
    second.add(OdGeExtents3d(OdGePoint3d(i, 0, 0), OdGePoint3d(i + 1, 1, 1)), {}, {2}, {{1, 1, 1, 0, 0}, {5, 5, 5, 0, 0}});
  const std::vector<std::string> before = tempFiles();
  // The cap allows only the head, the voxel count and 10 more bytes, so the three-voxel scan
  // cannot be completed. The helper returns the OdResult that the write raised.
  const OdResult code = FileSizeLimit::codeRaisedUnder(kHeadSize + kVoxelCountSize + 10, [&] {
    odrcsWriteScanFile(outputPath(), summaryOf(second, true));
  });
  EXPECT_EQ(code, eFileWriteError);
  // The old scan is unchanged, so the failed write never replaced what was at the path.
  EXPECT_EQ(bytesOf(outputPath()), previous);
  EXPECT_EQ(tempFiles(), before) << "the data files stay and nothing is left beside the scan";
}

// Whatever stops the write, the partial file goes: here a data file that vanished.
TEST_F(ScanFile, failed_write_leaves_no_partial_file_beside_the_output) {
  BuiltVoxels voxels;
  voxels.add(OdGeExtents3d(OdGePoint3d(0, 0, 0), OdGePoint3d(1, 1, 1)), {}, {1}, {{1, 2, 3, 0, 0}});
  // The voxel's data file is gone before the write, so the write fails. The empty tempFiles shows
  // that neither an output nor any partial file was left.
  std::filesystem::remove(voxels.nodes[0]->filePath().toUtf8());
  EXPECT_THROW(odrcsWriteScanFile(outputPath(), summaryOf(voxels, true)), OdError_FileNotFound);
  EXPECT_TRUE(tempFiles().empty());
}

// The superuser may write anything, so a root run checks the refusal as an ordinary user: the
// write happens in a child that has given up its rights.
constexpr uid_t kUnprivileged = 65534;
// Exit codes carry the child's outcome to the parent, and kRefused is 0, so a clean exit means the
// refusal.
enum RefusalExit { kRefused = 0, kReplaced = 1, kOtherFailure = 2 };

TEST_F(ScanFile, write_protected_output_is_refused_and_kept) {
  const std::string output = folder() + "/out.rcs";
  {
    std::ofstream old(output.c_str(), std::ios::binary);
    old << "protected";
  }
  // The file is read-only while its folder is open, so the read-only file itself must be what
  // stops the write.
  ASSERT_EQ(::chmod(output.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder().c_str(), 0777), 0);  // the folder itself lets the scan be put in place
  const bool asRoot = ::geteuid() == 0;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Only the child runs this block, and it leaves through _exit, so the forked copy of the test
  // process runs no exit handlers or gtest teardown.
  if (child == 0) {
    // The group is dropped before the user, because after setuid the child could no longer change
    // its group. Failing to drop either one is reported as kOtherFailure.
    if (asRoot && (::setgid(kUnprivileged) != 0 || ::setuid(kUnprivileged) != 0)) ::_exit(kOtherFailure);
    int result = kOtherFailure;
    try {
      BuiltVoxels voxels;
      odrcsWriteScanFile(outputPath(), summaryOf(voxels, true));
      result = kReplaced;
    } catch (const OdError_FileException& error) {
      // Only an access error that names the output counts as the refusal. Any other error leaves
      // kOtherFailure.
      if (error.code() == eFileAccessErr && error.fileName() == outputPath()) result = kRefused;
    } catch (...) {
    }
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that crashed or was killed fails here rather than in the exit-code check.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kRefused) << "1: the output was replaced; 2: another failure";
  // The protected content must still be there, unchanged.
  EXPECT_EQ(bytesOf(outputPath()), "protected");
}

}  // namespace
