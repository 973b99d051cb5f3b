#pragma once
// The point-cloud module "RcsFileServices" and the service interface it answers.

#include "PointCloudConverter.h"
#include "PointCloudDataSource.h"
#include "RxModule.h"

class OdRxRcsFileServices : public OdRxModule {
  ODRX_DECLARE_MEMBERS(OdRxRcsFileServices);

  // Sets result to a new converter over source and settings (the defaults when settings is
  // empty). An empty source raises OdError(eInvalidInput) and leaves result empty.
  virtual void createConverter(OdPointCloudConverterPtr& result, OdPointCloudDataSourcePtr source,
                               OdRcsWriteSettingsPtr settings) = 0;
};

typedef OdSmartPtr<OdRxRcsFileServices> OdRxRcsFileServicesPtr;

// The module class; the module object is OdRxStaticModule<RcsFileServicesModule>.
class RcsFileServicesModule : public OdRxRcsFileServices {
  ODRX_DECLARE_MEMBERS(RcsFileServicesModule);

  // The module's reading and display side is not built, so there is nothing to start or stop.
  void initApp() override;
  void uninitApp() override;
  void createConverter(OdPointCloudConverterPtr& result, OdPointCloudDataSourcePtr source,
                       OdRcsWriteSettingsPtr settings) override;
};
