#pragma once
// The pool's worker threads: a task is handed only to a thread that is idle at that moment.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "CriticalSection.h"

class OdThreadPoolWorkers {
 public:
  typedef std::function<void()> Task;

  // Starts threadCount threads (at least one), or as many as the system gives, maybe none.
  explicit OdThreadPoolWorkers(unsigned threadCount);
  // Stops as stop() does.
  ~OdThreadPoolWorkers();
  OdThreadPoolWorkers(const OdThreadPoolWorkers&) = delete;
  OdThreadPoolWorkers& operator=(const OdThreadPoolWorkers&) = delete;

  // Hands the task to an idle thread and returns true; returns false, leaving the task
  // with the caller, when every thread is busy or the pool has stopped. The task must not throw.
  bool tryDispatch(Task& task);
  // Lets the threads finish the tasks already handed to them, then joins them.
  // Later dispatches fail. Must not be called from a pool thread.
  void stop();

  unsigned threadCount() const { return static_cast<unsigned>(m_threads.size()); }
  unsigned idleCount() const;

 private:
  void workerLoop(unsigned index);

  mutable OdCriticalSection m_mutex;
  std::condition_variable_any m_wake;
  std::deque<Task> m_tasks;
  unsigned m_idle = 0;  // threads neither running nor promised a task
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};
