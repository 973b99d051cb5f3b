/*
 * Implements the ThreadPool service: initApp builds the worker set, each queue shares it, and
 * uninitApp stops it.
 */
#include "ThreadPoolModule.h"

#include "OdError.h"
#include "ProcessorCount.h"
#include "RxObjectImpl.h"
#include "ThreadPoolQueue.h"
#include "ThreadPoolWorkers.h"

ODRX_DEFINE_MEMBERS(ThreadPoolModule, OdRxThreadPoolService)

ThreadPoolModule::ThreadPoolModule() = default;

ThreadPoolModule::~ThreadPoolModule() = default;

// Asks for one thread per logical processor; the worker set starts fewer when the system refuses
// threads.
void ThreadPoolModule::initApp() { m_workers = std::make_shared<OdThreadPoolWorkers>(numLogicalProcessors()); }

void ThreadPoolModule::uninitApp() {
  if (!m_workers) return;
  // Queues that outlive the module keep the object but can no longer reach a thread.
  m_workers->stop();
  m_workers.reset();
}

unsigned ThreadPoolModule::numLogicalProcessors() const {
  return odos::logicalProcessorCount();
}

OdApcQueuePtr ThreadPoolModule::newMultiThreadQueue(unsigned flags, unsigned maxParallel, unsigned reserved) {
  if (flags != 0 || reserved != 0) throw OdError(eInvalidInput);
  // Before initApp or after uninitApp m_workers is null, and the queue then runs every entry in
  // the posting thread.
  return OdRxObjectImpl<OdApcQueueImpl>::createObject(m_workers, maxParallel);
}

unsigned ThreadPoolModule::numWorkerThreads() const { return m_workers ? m_workers->threadCount() : 0; }
