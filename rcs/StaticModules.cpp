/*
 * Lists the modules that can be loaded by name without a file, each name paired with the function
 * that creates it.
 */
#include "StaticModules.h"

#include "RcsFileServices.h"
#include "ThreadPoolModule.h"

const OdRxStaticModuleEntry staticModuleTable[] = {
    {L"RcsFileServices", &OdRxStaticModule<RcsFileServicesModule>::createModule},
    {L"ThreadPool", &OdRxStaticModule<ThreadPoolModule>::createModule},
    {L"", nullptr},
};
