#include "ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "OsServices.h"

namespace {

// Runs body(thread) on up to count - 1 new threads and on the calling thread as thread 0.
// The bodies share their work, so fewer threads, when no more can be had, still do all of it.
void onThreads(std::size_t count, const std::function<void(std::size_t)>& body) {
  std::vector<std::thread> threads;
  try {
    threads.reserve(count - 1);
    for (std::size_t t = 1; t < count; ++t) threads.emplace_back(body, t);
  } catch (const std::exception&) {
  }
  body(0);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

std::size_t odrcsWorkerCount() {
  // The system's own count, as the thread pool takes it (the C++ library's may be 0 on Windows).
  const unsigned processors = odos::logicalProcessorCount();
  return processors > 0 ? processors : 1;
}

void odrcsRunTasks(std::size_t count, const std::function<void(std::size_t)>& work) {
  const std::size_t threads = std::min(odrcsWorkerCount(), count);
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
