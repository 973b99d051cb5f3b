#pragma once
// Home of the kit's thread pool, the module "ThreadPool". The pool service
// (processor count, multi-thread queue, post, wait) is not built yet: the module
// only loads and unloads.

#include "RxModule.h"

class ThreadPoolModule : public OdRxModule {
  ODRX_DECLARE_MEMBERS(ThreadPoolModule);

  void initApp() override;
  void uninitApp() override;
};
