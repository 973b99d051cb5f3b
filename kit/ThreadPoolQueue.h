#pragma once
// The multi-thread queue of the "ThreadPool" module.

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "CriticalSection.h"
#include "OdError.h"
#include "ThreadPool.h"

class OdThreadPoolWorkers;

class OdApcQueueImpl : public OdApcQueue {
 public:
  // workers may be null (every entry then runs in the posting thread).
  OdApcQueueImpl(std::shared_ptr<OdThreadPoolWorkers> workers, unsigned maxParallel);
  // Waits for the entries still running and drops what they raised.
  ~OdApcQueueImpl() override;

  void post(OdApcAtom* atom, OdApcParamType parameter) override;
  void wait() override;

 private:
  // Shared with the entries on pool threads, so that it outlives whichever ends last.
  struct State {
    OdCriticalSection mutex;
    std::condition_variable_any allEnded;
    unsigned running = 0;
    std::optional<OdError> kitFailure;
    std::exception_ptr otherFailure;

    void runEntry(OdApcAtomPtr& atom, OdApcParamType parameter);
    void recordFailure(std::exception_ptr failure);
    void endEntry();
  };

  bool reservePoolSlot();
  void releasePoolSlot();
  void waitUntilEnded();

  std::shared_ptr<OdThreadPoolWorkers> m_workers;
  unsigned m_maxParallel;
  std::shared_ptr<State> m_state;
};
