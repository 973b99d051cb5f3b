#pragma once
// A lock for threads of one process, usable with std::lock_guard: the system's critical section.

#include "WinTypes.h"

class OdCriticalSection {
 public:
  OdCriticalSection() { InitializeCriticalSection(&m_section); }
  ~OdCriticalSection() { DeleteCriticalSection(&m_section); }
  OdCriticalSection(const OdCriticalSection&) = delete;
  OdCriticalSection& operator=(const OdCriticalSection&) = delete;

  void lock() { EnterCriticalSection(&m_section); }
  void unlock() { LeaveCriticalSection(&m_section); }

 private:
  CRITICAL_SECTION m_section;
};
