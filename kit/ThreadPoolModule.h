#pragma once
// The module "ThreadPool": starts one worker thread per logical processor when it is
// loaded and joins them when it is unloaded.

#include <memory>

#include "ThreadPool.h"

class OdThreadPoolWorkers;

class ThreadPoolModule : public OdRxThreadPoolService {
  ODRX_DECLARE_MEMBERS(ThreadPoolModule);

  ThreadPoolModule();
  ~ThreadPoolModule() override;

  void initApp() override;
  void uninitApp() override;

  unsigned numLogicalProcessors() const override;
  OdApcQueuePtr newMultiThreadQueue(unsigned flags, unsigned maxParallel, unsigned reserved) override;

  // Worker threads now running; 0 before initApp and after uninitApp.
  unsigned numWorkerThreads() const;

 private:
  std::shared_ptr<OdThreadPoolWorkers> m_workers;
};
