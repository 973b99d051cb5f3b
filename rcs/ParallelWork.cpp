#include "ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>
#include <thread>
#include <vector>

#include "ProcessorCount.h"
#include "TempFileRegistry.h"

namespace {

// Runs body(thread) on up to count - 1 new threads and on the calling thread as thread 0.
// The bodies share their work, so fewer threads, when no more can be had, still do all of it.
void onThreads(std::size_t count, const std::function<void(std::size_t)>& body) {
  std::vector<std::thread> threads;
  // The temporary files the threads make are the caller's run's.
  const OdUInt64 run = OdTempFileScope::current();
  try {
    threads.reserve(count - 1);
    for (std::size_t t = 1; t < count; ++t)
      threads.emplace_back([&body, run, t] {
        odos::placeWorkerThread(static_cast<unsigned>(t));
        const OdTempFileScope::Joined joined(run);
        body(t);
      });
  } catch (const std::exception&) {
  }
  body(0);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

std::size_t odrcsWorkerCount() {
  // The system's own count, as the thread pool takes it.
  return odos::logicalProcessorCount();
}

void odrcsRunTasks(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t threadLimit) {
  const std::size_t threads = std::min(threadLimit, count);
  if (threads <= 1) {
    for (std::size_t task = 0; task < count; ++task) work(task);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  std::size_t failedTask = count;
  std::exception_ptr failure;
  onThreads(threads, [&](std::size_t) {
    for (std::size_t task = next++; task < count && !failed; task = next++) {
      try {
        work(task);
      } catch (...) {
        const std::lock_guard<std::mutex> guard(lock);
        if (task < failedTask) {
          failedTask = task;
          failure = std::current_exception();
        }
        failed = true;
      }
    }
  });
  if (failure) std::rethrow_exception(failure);
}

OdRcsBackgroundTask::~OdRcsBackgroundTask() {
  if (m_thread.joinable()) m_thread.join();
}

void OdRcsBackgroundTask::start(std::function<void()> task) {
  if (m_thread.joinable()) m_thread.join();
  m_failure = nullptr;
  m_pending = true;
  m_task = std::move(task);
  try {
    m_thread = std::thread([this, run = OdTempFileScope::current()] {
      const OdTempFileScope::Joined joined(run);
      runTask();
    });
  } catch (const std::system_error&) {
    runTask();
  } catch (const std::bad_alloc&) {
    runTask();  // no memory for the thread's start: the task says for itself whether it finds any
  }
}

void OdRcsBackgroundTask::runTask() {
  try {
    m_task();
  } catch (...) {
    m_failure = std::current_exception();
  }
  m_task = nullptr;  // what the task holds goes on the task's thread too
}

void OdRcsBackgroundTask::wait() {
  if (m_thread.joinable()) m_thread.join();
  m_pending = false;
  if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
}
