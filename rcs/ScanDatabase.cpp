#include "ScanDatabase.h"

#include <algorithm>

#include "FileSystem.h"
#include "OdErrorTypes.h"
#include "PointCloudConverterImpl.h"
#include "RcsFileWriter.h"
#include "RxKit.h"
#include "SystemServices.h"
#include "WorkPoint.h"

namespace {

const double kPi = 3.141592653589793;

double radiansOf(double degrees) { return degrees * kPi / 180.0; }

}  // namespace

OdRcsVoxel::~OdRcsVoxel() = default;

OdRcsVoxelIterator::~OdRcsVoxelIterator() = default;

OdPointCloudScanDatabase::~OdPointCloudScanDatabase() = default;

OdPointCloudScanDatabaseImpl::OdPointCloudScanDatabaseImpl() {
  std::copy(RcsFormat::kMagic, RcsFormat::kMagic + RcsFormat::kMagicSize, m_magic);
}

OdPointCloudScanDatabaseImpl::~OdPointCloudScanDatabaseImpl() = default;

bool OdPointCloudScanDatabaseImpl::isVoxelSizeEstimationOff() const {
  if (m_estimationValue == RcsFormat::kEstimationOff) return true;
  return m_estimationOff != 0;
}

OdRcsVoxelIteratorPtr OdPointCloudScanDatabaseImpl::newVoxelIterator() const {
  if (m_voxels.isEmpty()) return OdRcsVoxelIteratorPtr();
  return OdRcsVoxelIteratorPtr(new OdRcsVoxelIteratorImpl(m_voxels));
}

OdGeMatrix3d OdPointCloudScanDatabaseImpl::localToWorld() const {
  const OdGeVector3d angles = rotation();
  return OdGeMatrix3d::translation(translation()) *
         OdGeMatrix3d::rotation(radiansOf(angles.z), OdGeVector3d::kZAxis) *
         OdGeMatrix3d::rotation(radiansOf(angles.y), OdGeVector3d::kYAxis) *
         OdGeMatrix3d::rotation(radiansOf(angles.x), OdGeVector3d::kXAxis) * OdGeMatrix3d::scaling(scale());
}

OdGeExtents3d OdPointCloudScanDatabaseImpl::worldPointExtents() const {
  OdGeExtents3d world = pointExtents();
  world.transformBy(localToWorld());
  return world;
}

void OdPointCloudScanDatabaseImpl::setVoxelSizeEstimation(bool estimated) {
  m_estimationValue = estimated ? RcsFormat::kEstimationOn : RcsFormat::kEstimationOff;
  m_estimationOff = estimated ? 0 : 1;
}

void OdPointCloudScanDatabaseImpl::setHeaderBytes(OdUInt8 first, OdUInt8 second, OdUInt8 third) {
  m_headerBytes[0] = first;
  m_headerBytes[1] = second;
  m_headerBytes[2] = third;
}

void OdPointCloudScanDatabaseImpl::setIntensityRange(float minimum, float maximum) {
  m_minIntensity = minimum;
  m_maxIntensity = maximum;
}

void OdPointCloudScanDatabaseImpl::writeToStream(OdStreamBuf* stream) {
  OdRcsFileWriter writer(stream, this);
  writer.writeRcsStream();
}

void OdPointCloudScanDatabaseImpl::fillFrom(const OdRcsScanSummary& summary) {
  setTranslation(summary.translation);
  setRotation(summary.rotation);
  setScale(summary.scale);
  setSecondTranslation(summary.translation);
  setRootCube(summary.rootCube);

  OdGeExtents3d localExtents = summary.extents;
  localExtents.transformBy(localToWorld().inverse());
  setPointExtents(localExtents);

  setVoxelSizeEstimation(summary.estimateVoxelSize);
  setHeaderBytes(RcsFormat::kHeaderByteValue, RcsFormat::kHeaderByteValue, RcsFormat::kHeaderByteValue);
  setIntensityRange(summary.minIntensity, summary.maxIntensity);
  setNormalizeIntensity(summary.normalize ? 1 : 0);
  setVoxelList(summary.voxels);
}

namespace {

// The scan goes to a file of its own beside the output and takes the output's place only once it
// is whole, so a failed or concurrent run never leaves a broken or mixed scan at the path.
class ReplacementFile {
 public:
  explicit ReplacementFile(const OdString& target)
      : m_target(target), m_path(odReplacementPathFor(target, odrxSystemServices()->createGuidString())) {}
  ~ReplacementFile() {
    if (m_committed) return;
    try {
      odRemoveFile(m_path);
    } catch (...) {
      // No memory to name it while a failure passes: still listed, the run's end removes it.
    }
  }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  const OdString& path() const { return m_path; }
  void commit() {
    odReplaceFile(m_path, m_target);
    m_committed = true;
  }

 private:
  OdString m_target;
  OdString m_path;
  bool m_committed = false;
};

}  // namespace

void odrcsWriteScanFile(const OdString& path, const OdRcsScanSummary& summary) {
  OdPointCloudScanDatabaseImpl database;
  database.fillFrom(summary);
  // Checked before the conversion too; again here, since the output may have changed meanwhile.
  // Links at the output stay links: the scan replaces the file they lead to.
  const OdString target = odCheckReplaceable(path);
  ReplacementFile replacement(target);
  // The user named the output, not the file beside it or the one its links lead to.
  const auto namedByUser = [&](const OdString& name) { return name == replacement.path() || name == target; };
  try {
    OdStreamBufPtr output =
        odrxSystemServices()->createFile(replacement.path(), kFileWrite, kShareReadWrite, kCreateNew);
    database.writeToStream(output.get());
    output.release();
    replacement.commit();
  } catch (const OdError_FileNotFound& error) {
    if (!namedByUser(error.fileName())) throw;
    throw OdError_FileNotFound(path);
  } catch (const OdError_FileException& error) {
    if (!namedByUser(error.fileName())) throw;
    throw OdError_FileException(error.code(), path, error.reason());
  }
  // The data files go only once the whole RCS file is in place. The scan is written by then: a
  // data file that cannot be deleted stays listed with the run's temporary files, whose end tries
  // again and names it, and fails nothing.
  if (summary.voxels) {
    for (const OdRcsNodeOfMainOctree* const voxel : *summary.voxels) {
      if (voxel->heldData() != nullptr || voxel->dataShared()) continue;
      try {
        odrcsDeleteTempFile(voxel->filePath());
      } catch (const OdError&) {
      }
    }
  }
  if (summary.sharedFiles) summary.sharedFiles->removeData();
}

void OdPointCloudConverterImpl::writeScanDatabase(const OdString& path) {
  OdRcsScanSummary summary;
  summary.translation = translation;
  summary.rotation = rotation;
  summary.scale = scale;
  summary.rootCube = rootCube;
  summary.extents = extents;
  summary.estimateVoxelSize = estimateVoxelSize;
  summary.minIntensity = minIntensity;
  summary.maxIntensity = maxIntensity;
  summary.normalize = normalize;
  summary.voxels = &voxels;
  summary.sharedFiles = &sharedFiles;
  odrcsWriteScanFile(path, summary);
}
