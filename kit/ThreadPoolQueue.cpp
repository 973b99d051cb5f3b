#include "ThreadPoolQueue.h"

#include <utility>

#include "TempFileRegistry.h"
#include "ThreadPoolWorkers.h"

OdApcQueueImpl::OdApcQueueImpl(std::shared_ptr<OdThreadPoolWorkers> workers, unsigned maxParallel)
    : m_workers(std::move(workers)), m_maxParallel(maxParallel), m_state(std::make_shared<State>()) {}

OdApcQueueImpl::~OdApcQueueImpl() { waitUntilEnded(); }

void OdApcQueueImpl::post(OdApcAtom* atom, OdApcParamType parameter) {
  if (!atom) throw OdError(eNullPtr);
  OdApcAtomPtr held(atom);
  if (m_workers && reservePoolSlot()) {
    bool dispatched = false;
    try {
      const std::shared_ptr<State> state = m_state;
      // The temporary files the entry makes are the poster's run's.
      OdThreadPoolWorkers::Task task = [state, held, parameter, run = OdTempFileScope::current()]() mutable {
        const OdTempFileScope::Joined joined(run);
        state->runEntry(held, parameter);
      };
      dispatched = m_workers->tryDispatch(task);
    } catch (...) {
      // No memory for the task: the slot is given back, or wait would wait for it for ever.
      releasePoolSlot();
      throw;
    }
    if (dispatched) return;
    releasePoolSlot();
  }
  held->run(parameter);
}

void OdApcQueueImpl::wait() {
  std::unique_lock<OdCriticalSection> lock(m_state->mutex);
  m_state->allEnded.wait(lock, [this] { return m_state->running == 0; });
  if (m_state->kitFailure) {
    // A plain copy: the pool reports a kit error by its code and description.
    const OdError failure(*m_state->kitFailure);
    m_state->kitFailure.reset();
    m_state->otherFailure = nullptr;
    throw failure;
  }
  if (m_state->otherFailure) {
    const std::exception_ptr failure = m_state->otherFailure;
    m_state->otherFailure = nullptr;
    std::rethrow_exception(failure);
  }
}

bool OdApcQueueImpl::reservePoolSlot() {
  std::lock_guard<OdCriticalSection> lock(m_state->mutex);
  if (m_maxParallel != 0 && m_state->running >= m_maxParallel) return false;
  ++m_state->running;
  return true;
}

void OdApcQueueImpl::releasePoolSlot() { m_state->endEntry(); }

void OdApcQueueImpl::waitUntilEnded() {
  std::unique_lock<OdCriticalSection> lock(m_state->mutex);
  m_state->allEnded.wait(lock, [this] { return m_state->running == 0; });
}

void OdApcQueueImpl::State::runEntry(OdApcAtomPtr& atom, OdApcParamType parameter) {
  try {
    atom->run(parameter);
  } catch (...) {
    recordFailure(std::current_exception());
  }
  // The reference goes before the entry counts as ended, so wait sees it dropped.
  atom.release();
  endEntry();
}

void OdApcQueueImpl::State::recordFailure(std::exception_ptr failure) {
  std::optional<OdError> kitError;
  try {
    std::rethrow_exception(failure);
  } catch (const OdError& e) {
    kitError.emplace(e);
  } catch (...) {
  }
  std::lock_guard<OdCriticalSection> lock(mutex);
  if (kitFailure || otherFailure) return;
  if (kitError) {
    kitFailure = std::move(kitError);
  } else {
    otherFailure = failure;
  }
}

void OdApcQueueImpl::State::endEntry() {
  std::lock_guard<OdCriticalSection> lock(mutex);
  --running;
  if (running == 0) allEnded.notify_all();
}
