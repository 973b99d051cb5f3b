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

void OdPointCloudConverterImpl::writeRcsFile(const OdString& path, bool multiThreaded) {
  try {
    readDataSource();
    releaseDataSource();
    buildOctree();
    processVoxels(multiThreaded);
    writeScanDatabase(path);
  } catch (const OdError& error) {
    // Callers see a plain kit error whatever kind a stage raised.
    throw OdError(error);
  }
}
