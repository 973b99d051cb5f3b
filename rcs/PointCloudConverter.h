#pragma once
// The converter that writes an RCS file from a data source, and its settings.

#include "OdCountedPtr.h"
#include "OdString.h"

// Taken as they are: nothing checks their order or range.
struct OdRcsWriteSettings {
  float minIntensityPercent = 0.0f;   // points below this share of the intensity range are dropped
  float maxIntensityPercent = 100.0f; // points above it are dropped
  bool estimateVoxelSize = true;      // choose the voxel size from the point spacing
};

typedef OdCountedPtr<OdRcsWriteSettings> OdRcsWriteSettingsPtr;

class OdPointCloudConverter {
 public:
  virtual ~OdPointCloudConverter() = default;
  // Reads every point of the data source and writes the RCS file at path, building the
  // voxels in parallel when multiThreaded. Raises OdError on every failure.
  virtual void writeRcsFile(const OdString& path, bool multiThreaded) = 0;
};

typedef OdCountedPtr<OdPointCloudConverter> OdPointCloudConverterPtr;
