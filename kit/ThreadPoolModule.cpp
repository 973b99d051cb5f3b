#include "ThreadPoolModule.h"

ODRX_DEFINE_MEMBERS(ThreadPoolModule, OdRxModule)

void ThreadPoolModule::initApp() {}

void ThreadPoolModule::uninitApp() {}
