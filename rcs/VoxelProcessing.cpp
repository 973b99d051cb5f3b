#include "PointCloudConverterImpl.h"

#include "OdError.h"

void OdPointCloudConverterImpl::processVoxels(bool) {
  throw OdError(OdString(L"RCS writer is incomplete: no scan file was written"));
}
