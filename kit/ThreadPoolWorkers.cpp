#include "ThreadPoolWorkers.h"

#include <system_error>
#include <utility>

#include "ProcessorCount.h"

OdThreadPoolWorkers::OdThreadPoolWorkers(unsigned threadCount) {
  const unsigned count = threadCount > 0 ? threadCount : 1;
  m_threads.reserve(count);
  try {
    for (unsigned i = 0; i < count; ++i) {
      try {
        m_threads.emplace_back(&OdThreadPoolWorkers::workerLoop, this, i);
      } catch (const std::system_error&) {
        // The system gives no more threads (no memory for their stacks): the pool works with those
        // it has, and a poster runs what finds no idle thread itself.
        break;
      }
      std::lock_guard<OdCriticalSection> lock(m_mutex);
      ++m_idle;
    }
  } catch (...) {
    stop();
    throw;
  }
}

OdThreadPoolWorkers::~OdThreadPoolWorkers() { stop(); }

bool OdThreadPoolWorkers::tryDispatch(Task& task) {
  {
    std::lock_guard<OdCriticalSection> lock(m_mutex);
    if (m_stopping || m_idle == 0) return false;
    m_tasks.push_back(std::move(task));
    --m_idle;
  }
  m_wake.notify_one();
  return true;
}

void OdThreadPoolWorkers::stop() {
  {
    std::lock_guard<OdCriticalSection> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  for (std::thread& thread : m_threads) {
    if (thread.joinable()) thread.join();
  }
}

unsigned OdThreadPoolWorkers::idleCount() const {
  std::lock_guard<OdCriticalSection> lock(m_mutex);
  return m_idle;
}

void OdThreadPoolWorkers::workerLoop(unsigned index) {
  odos::placeWorkerThread(index);
  for (;;) {
    Task task;
    {
      std::unique_lock<OdCriticalSection> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
      // Tasks handed out before the stop still run: their posters wait for them.
      if (m_tasks.empty()) return;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();
    task = nullptr;
    std::lock_guard<OdCriticalSection> lock(m_mutex);
    ++m_idle;
  }
}
