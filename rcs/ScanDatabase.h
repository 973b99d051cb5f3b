#pragma once
// The in-memory form of an RCS scan's header, properties and section list.

#include "GeExtents3d.h"
#include "GeMatrix3d.h"
#include "GeVector3d.h"
#include "NodeOfMainOctree.h"
#include "OdArray.h"
#include "OdCountedPtr.h"
#include "OdStreamBuf.h"
#include "OdString.h"
#include "OdTypes.h"
#include "RcsFormat.h"

// A voxel of a scan that was loaded from a file; the writing road makes none.
class OdRcsVoxel {
 public:
  virtual ~OdRcsVoxel();
};
typedef OdCountedPtr<OdRcsVoxel> OdRcsVoxelPtr;

// Steps through a scan's voxels in stored order.
class OdRcsVoxelIterator {
 public:
  virtual ~OdRcsVoxelIterator();
  virtual bool done() const = 0;
  // The voxel at the current place; empty when done.
  virtual OdRcsVoxelPtr voxel() const = 0;
  virtual void next() = 0;
};
typedef OdCountedPtr<OdRcsVoxelIterator> OdRcsVoxelIteratorPtr;

class OdRcsVoxelIteratorImpl : public OdRcsVoxelIterator {
 public:
  explicit OdRcsVoxelIteratorImpl(const OdArray<OdRcsVoxelPtr>& voxels) : m_voxels(voxels) {}
  bool done() const override { return m_index >= m_voxels.size(); }
  OdRcsVoxelPtr voxel() const override { return done() ? OdRcsVoxelPtr() : m_voxels[m_index]; }
  void next() override {
    if (!done()) ++m_index;
  }

 private:
  OdArray<OdRcsVoxelPtr> m_voxels;
  std::size_t m_index = 0;
};

class OdPointCloudScanDatabase {
 public:
  virtual ~OdPointCloudScanDatabase();

  virtual OdString scanFilePath() const = 0;
  virtual OdUInt64 totalPointCount() const = 0;
  virtual OdString scanId() const = 0;
  virtual bool isVoxelSizeEstimationOff() const = 0;
  // Over the voxels of a loaded scan; empty when there are none, as on the writing road.
  virtual OdRcsVoxelIteratorPtr newVoxelIterator() const = 0;
  virtual OdUInt64 voxelCount() const = 0;
  virtual OdGeVector3d translation() const = 0;
  // Degrees about x, y and z.
  virtual OdGeVector3d rotation() const = 0;
  virtual OdGeVector3d scale() const = 0;
  // T * Rz * Ry * Rx * S: a local point is scaled, turned about x, y, z, then moved.
  virtual OdGeMatrix3d localToWorld() const = 0;
  virtual OdUInt8 headerByte224() const = 0;
  virtual OdUInt8 headerByte225() const = 0;
  virtual OdUInt8 headerByte226() const = 0;
  // In the scan's local frame.
  virtual OdGeExtents3d pointExtents() const = 0;
  virtual OdGeExtents3d worldPointExtents() const = 0;
  virtual OdUInt8 normalizeIntensity() const = 0;
  virtual float maxIntensity() const = 0;
  virtual float minIntensity() const = 0;
  virtual OdInt32 property201() const = 0;
  virtual OdInt32 property202() const = 0;
  virtual OdString scanGuid() const = 0;
};

// One entry of the file's section table.
struct OdRcsSectionEntry {
  OdInt64 type;
  OdInt64 offset;
  OdInt64 size;
};

// What the converter knows of the scan when it writes the file.
struct OdRcsScanSummary {
  OdGeVector3d translation;          // centre of the input extents
  OdGeVector3d rotation;             // degrees
  OdGeVector3d scale{1.0, 1.0, 1.0};
  OdGeExtents3d rootCube;            // local frame
  OdGeExtents3d extents;             // of the accepted points, source frame
  bool estimateVoxelSize = true;
  float minIntensity = 0.0f;
  float maxIntensity = 0.0f;
  bool normalize = true;
  const OdRcsVoxelList* voxels = nullptr;  // built voxels, their filePath naming data files
  OdRcsSharedVoxelFiles* sharedFiles = nullptr;  // the data the voxels left there, deleted with theirs
};

class OdPointCloudScanDatabaseImpl : public OdPointCloudScanDatabase {
 public:
  OdPointCloudScanDatabaseImpl();
  ~OdPointCloudScanDatabaseImpl() override;
  OdPointCloudScanDatabaseImpl(const OdPointCloudScanDatabaseImpl&) = delete;
  OdPointCloudScanDatabaseImpl& operator=(const OdPointCloudScanDatabaseImpl&) = delete;

  OdString scanFilePath() const override { return m_scanFilePath; }
  OdUInt64 totalPointCount() const override { return m_totalPointCount; }
  OdString scanId() const override { return m_scanId; }
  bool isVoxelSizeEstimationOff() const override;
  OdRcsVoxelIteratorPtr newVoxelIterator() const override;
  OdUInt64 voxelCount() const override { return m_voxelCount; }
  OdGeVector3d translation() const override { return m_translation; }
  OdGeVector3d rotation() const override { return m_rotation; }
  OdGeVector3d scale() const override { return m_scale; }
  OdGeMatrix3d localToWorld() const override;
  OdUInt8 headerByte224() const override { return m_headerBytes[0]; }
  OdUInt8 headerByte225() const override { return m_headerBytes[1]; }
  OdUInt8 headerByte226() const override { return m_headerBytes[2]; }
  OdGeExtents3d pointExtents() const override { return m_pointExtents; }
  OdGeExtents3d worldPointExtents() const override;
  OdUInt8 normalizeIntensity() const override { return m_intensityNormalised; }
  float maxIntensity() const override { return m_maxIntensity; }
  float minIntensity() const override { return m_minIntensity; }
  OdInt32 property201() const override { return m_property201; }
  OdInt32 property202() const override { return m_property202; }
  OdString scanGuid() const override { return m_scanId; }

  // What the converter's last step fills in before writing.
  void setTranslation(const OdGeVector3d& translation) { m_translation = translation; }
  void setRotation(const OdGeVector3d& degrees) { m_rotation = degrees; }
  void setScale(const OdGeVector3d& scale) { m_scale = scale; }
  void setSecondTranslation(const OdGeVector3d& translation) { m_secondTranslation = translation; }
  void setRootCube(const OdGeExtents3d& cube) { m_rootCube = cube; }
  void setPointExtents(const OdGeExtents3d& extents) { m_pointExtents = extents; }
  // The estimation value (2 on, 1 off) and the estimation-off byte together.
  void setVoxelSizeEstimation(bool estimated);
  void setHeaderBytes(OdUInt8 first, OdUInt8 second, OdUInt8 third);
  void setIntensityRange(float minimum, float maximum);
  void setNormalizeIntensity(OdUInt8 normalised) { m_intensityNormalised = normalised; }
  // Not owned; must outlive the write.
  void setVoxelList(const OdRcsVoxelList* voxels) { m_voxelList = voxels; }

  const OdGeVector3d& secondTranslation() const { return m_secondTranslation; }
  const OdGeExtents3d& rootCube() const { return m_rootCube; }
  OdInt32 estimationValue() const { return m_estimationValue; }
  const OdArray<OdRcsSectionEntry>& sections() const { return m_sections; }

  // Takes the header, property and voxel values from the converter's summary.
  void fillFrom(const OdRcsScanSummary& summary);
  // Writes the whole RCS file to the stream.
  void writeToStream(OdStreamBuf* stream);

 private:
  friend class OdRcsFileWriter;

  OdString m_scanFilePath;
  char m_magic[RcsFormat::kMagicSize];
  OdInt32 m_headerValueA = RcsFormat::kHeaderValueA;
  OdInt32 m_headerValueB = RcsFormat::kHeaderValueB;
  OdGeVector3d m_translation;
  OdGeVector3d m_rotation;
  OdGeVector3d m_scale{0.0, 0.0, 0.0};
  OdGeVector3d m_secondTranslation;
  OdGeExtents3d m_rootCube;
  OdGeExtents3d m_pointExtents;
  OdInt32 m_headerValueC = 0;  // loading side only; the file holds the fixed 131
  OdInt32 m_estimationValue = 0;
  OdUInt64 m_totalPointCount = 0;
  OdUInt8 m_headerBytes[RcsFormat::kHeaderByteCount] = {0, 0, 0};
  OdString m_scanId;
  OdArray<OdRcsSectionEntry> m_sections;
  OdUInt8 m_intensityNormalised = 0;
  float m_maxIntensity = 0.0f;
  float m_minIntensity = 0.0f;
  OdInt32 m_property201 = 0;
  OdInt32 m_property202 = 0;
  double m_properties203to206[4] = {0.0, 0.0, 0.0, 0.0};  // loading side only
  OdUInt8 m_estimationOff = 0;
  OdUInt64 m_voxelCount = 0;  // loading side only
  OdArray<OdRcsVoxelPtr> m_voxels;  // loading side only
  OdUInt8 m_dataLoaded = 0;   // loading side only
  const OdRcsVoxelList* m_voxelList = nullptr;
};

// Writes the RCS file beside path and then puts it in path's place whole (replacing any file
// there), then deletes every voxel's data file. On failure path keeps what it held.
void odrcsWriteScanFile(const OdString& path, const OdRcsScanSummary& summary);
