#pragma once
// Work spread over the machine's logical processors, for the steps outside the voxel stage
// whose work splits into independent tasks. Every thread has ended when a call returns or raises.
// Threads of its own, not the kit's pool: LAS loading runs before the kit is up.

#include <cstddef>
#include <exception>
#include <functional>
#include <thread>

// Threads to use: the logical processor count, at least 1.
std::size_t odrcsWorkerCount();

// Calls work(task) once for each task in [0, count), handed out in order to the threads as
// they come free. After a failure no further task is started; the failure of the lowest
// task is raised again once the running ones have ended. threads: at most this many (a caller
// that starts many runs takes the count once).
void odrcsRunTasks(std::size_t count, const std::function<void(std::size_t task)>& work,
                   std::size_t threads = odrcsWorkerCount());

// One task at a time on a thread of its own while the caller goes on; without a thread to be
// had, a task runs in line.
class OdRcsBackgroundTask {
 public:
  OdRcsBackgroundTask() = default;
  ~OdRcsBackgroundTask();
  OdRcsBackgroundTask(const OdRcsBackgroundTask&) = delete;
  OdRcsBackgroundTask& operator=(const OdRcsBackgroundTask&) = delete;

  // A task was started and not yet waited for.
  bool pending() const { return m_pending; }
  // Waits for the task before (without raising what it raised), then starts task.
  void start(std::function<void()> task);
  // Waits for the task started last; raises what it raised.
  void wait();

 private:
  void runTask();

  std::thread m_thread;
  std::function<void()> m_task;
  std::exception_ptr m_failure;
  bool m_pending = false;
};
