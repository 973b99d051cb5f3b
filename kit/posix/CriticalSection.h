#pragma once
// A lock for threads of one process, usable with std::lock_guard; on POSIX a mutex.

#include <mutex>

class OdCriticalSection {
 public:
  OdCriticalSection() = default;
  OdCriticalSection(const OdCriticalSection&) = delete;
  OdCriticalSection& operator=(const OdCriticalSection&) = delete;

  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  std::mutex m_mutex;
};
