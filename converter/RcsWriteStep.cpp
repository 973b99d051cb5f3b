#include "RcsWriteStep.h"

#include <utility>

#include "ConvertLas.h"
#include "ExSystemServices.h"
#include "FailureReport.h"
#include "OdError.h"
#include "OdErrorTypes.h"
#include "PtsDataSource.h"
#include "RcsFileServices.h"
#include "RxDynamicLinker.h"
#include "RxKit.h"
#include "RxObjectImpl.h"
#include "StaticModules.h"

namespace veltrax {

namespace {

const char* const kRcsModuleName = "RcsFileServices";

// Loads the point-cloud module and returns it as its service interface.
OdRxModulePtr loadRcsModule() {
  OdRxModulePtr loaded = odrxDynamicLinker()->loadModule(OdString(kRcsModuleName, CP_DEFAULT_NARROW), true);
  if (loaded.isNull())
    throw OdError(OdString(L"The module ") + OdString(kRcsModuleName, CP_DEFAULT_NARROW) +
                  L" could not be loaded");
  OdRxModulePtr module = odrxClassQuery<OdRxModule>(loaded.get());
  if (module.isNull()) throw OdError_NotThatKindOfClass(loaded->isA(), OdRxModule::desc());
  return module;
}

// Runs one write while the kit is up; every failure leaves as an exception.
void writeWithModule(const char* outputPath, SharedPtsPoints records, bool colour, bool intensity) {
  const OdString path(outputPath, CP_UTF_8);
  const OdRxModulePtr module = loadRcsModule();
  // The module object is the RcsFileServicesModule and so its own service interface.
  auto* services = static_cast<OdRxRcsFileServices*>(module.get());

  // The converter alone holds the data source, and it alone the records (when the caller handed
  // over its own reference): the converter lets them go once it has taken the points in.
  OdPointCloudConverterPtr converter;
  services->createConverter(
      converter, OdPointCloudDataSourcePtr(new OdPointCloudPtsDataSource(std::move(records), colour, intensity)),
      OdRcsWriteSettingsPtr());
  converter->writeRcsFile(path, true);

  odrxDynamicLinker()->unloadModule(OdString(kRcsModuleName, CP_DEFAULT_NARROW));
  converter.release();
}

}  // namespace

int32_t writeRcsFromPoints(const char* outputPath, std::shared_ptr<const PtsPointArray> records,
                           bool colour, bool intensity) {
  if (outputPath == nullptr || outputPath[0] == '\0' || !records || records->empty())
    return InvalidParameter;

  odrxInitStaticModuleMap(staticModuleTable);
  OdStaticRxObject<ExSystemServices> systemServices;
  odrxInitialize(&systemServices);

  int32_t result = Success;
  try {
    writeWithModule(outputPath, std::move(records), colour, intensity);
  } catch (...) {
    result = reportFailure(std::current_exception(), RcsWriteFailed);
  }

  // Stopping the kit also unloads a module a failed write left loaded.
  odrxUninitialize();
  return result;
}

}  // namespace veltrax
