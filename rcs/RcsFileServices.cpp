/*
 * Defines the module's runtime classes and its converter factory, which refuses an empty source
 * and fills in default settings before it builds the converter.
 */
#include "RcsFileServices.h"

#include "OdError.h"
#include "PointCloudConverterImpl.h"

ODRX_DEFINE_MEMBERS(OdRxRcsFileServices, OdRxModule)
ODRX_DEFINE_MEMBERS(RcsFileServicesModule, OdRxRcsFileServices)

void RcsFileServicesModule::initApp() {}

void RcsFileServicesModule::uninitApp() {}

void RcsFileServicesModule::createConverter(OdPointCloudConverterPtr& result, OdPointCloudDataSourcePtr source,
                                            OdRcsWriteSettingsPtr settings) {
  // Emptied first, so a refused source leaves result empty.
  result.release();
  if (source.isNull()) throw OdError(eInvalidInput);
  if (settings.isNull()) settings = OdRcsWriteSettingsPtr::create();
  result = OdPointCloudConverterPtr(new OdPointCloudConverterImpl(source, settings));
}
