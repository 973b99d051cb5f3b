#include "PointCloudConverterImpl.h"

#include <utility>

#include "OdAlloc.h"
#include "OdError.h"
#include "TempFileRegistry.h"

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
  // Every temporary file the write makes, on whichever thread, is listed under this scope, which
  // removes those still there however the write ends; another write's files are not its own.
  OdTempFileScope temporaryFiles;
  try {
    // The octree stage takes each intake file as it needs it: the first files are at work
    // while the last are still being written.
    takeInPoints();
    releaseDataSource();
    buildOctree();
    // The intake freed its buffers into the main thread's heap, where they would stay resident
    // beside the voxel builds, which run on other threads: give them back first.
    odrxReleaseFreeMemory();
    processVoxels(multiThreaded);
    writeScanDatabase(path);
  } catch (const OdError& error) {
    abandonIntake();
    // Callers see a plain kit error whatever kind a stage raised.
    throw OdError(error);
  } catch (...) {
    abandonIntake();
    throw;
  }
}
