#include "PointCloudConverterImpl.h"

#include <utility>

#include "OdError.h"

OdPointCloudConverterImpl::OdPointCloudConverterImpl(OdPointCloudDataSourcePtr source, OdRcsWriteSettingsPtr settings)
    : m_dataSource(std::move(source)), m_settings(std::move(settings)) {}

OdPointCloudConverterImpl::~OdPointCloudConverterImpl() {
  m_settings.release();
  m_dataSource.release();
}

// Until the intake, octree and voxel stages exist, every conversion must end as a failure.
void OdPointCloudConverterImpl::writeRcsFile(const OdString& /*path*/, bool /*multiThreaded*/) {
  throw OdError(OdString(L"RCS writer is incomplete: no scan file was written"));
}
