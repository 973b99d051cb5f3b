#include "PointCloudConverterImpl.h"

#include "OdError.h"

void OdPointCloudConverterImpl::writeScanDatabase(const OdString&) {
  throw OdError(OdString(L"RCS writer is incomplete: no scan file was written"));
}
