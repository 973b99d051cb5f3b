#pragma once
// The host's thread timers and the clock they run on. The clock moves only
// when the host says so, so tests run timers without waiting.

#include <cstdint>
#include <optional>
#include <vector>

#include "WinHost.h"

namespace acadhost {

class ThreadTimers {
 public:
  UINT_PTR set(HWND window, UINT_PTR id, UINT elapse, TIMERPROC callback);
  bool kill(HWND window, UINT_PTR id);

  uint64_t now() const { return m_now; }
  size_t pendingCount() const { return m_timers.size(); }
  // When the earliest timer falls due, if any.
  std::optional<uint64_t> nextDue() const;

  // Moves the clock to the earliest timer due no later than limit and calls it;
  // false when no timer is due by then.
  bool dispatchNextDue(uint64_t limit);
  // Moves the clock forward to time (never back).
  void advanceTo(uint64_t time);

 private:
  struct Timer {
    UINT_PTR id;
    UINT elapse;
    TIMERPROC callback;
    uint64_t due;
    uint64_t order;  // keeps timers due together in the order they were set
  };

  std::vector<Timer>::iterator find(UINT_PTR id);
  std::vector<Timer>::iterator earliest();

  std::vector<Timer> m_timers;
  uint64_t m_now = 0;
  UINT_PTR m_nextId = 1;
  uint64_t m_nextOrder = 0;
};

}  // namespace acadhost
