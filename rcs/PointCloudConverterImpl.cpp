#include "PointCloudConverterImpl.h"

#include <utility>

#include "OdError.h"

OdPointCloudConverterImpl::OdPointCloudConverterImpl(OdPointCloudDataSourcePtr source,
                                                     OdRcsWriteSettingsPtr writeSettings)
    : dataSource(std::move(source)),
      pointBuffer(new OdRcsSourcePointChunkList(kIntakeChunkCapacity)),
      estimateVoxelSize(writeSettings->estimateVoxelSize),
      leafSize(estimateVoxelSize ? kInitialLeafSize : kInitialLeafSizeFixed),
      settings(std::move(writeSettings)) {}

OdPointCloudConverterImpl::~OdPointCloudConverterImpl() {
  settings.release();
  voxels.clear();
  root.release();
  intakeFiles.clear();
  pointBuffer.release();
  dataSource.release();
}

// Until the intake, octree and voxel stages exist, every conversion must end as a failure.
void OdPointCloudConverterImpl::writeRcsFile(const OdString& /*path*/, bool /*multiThreaded*/) {
  throw OdError(OdString(L"RCS writer is incomplete: no scan file was written"));
}
