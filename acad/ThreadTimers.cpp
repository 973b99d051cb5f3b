/*
 * Keeps window-less timers in an unsorted vector and runs them against a manual clock. set either
 * creates a timer or re-arms an existing id. dispatchNextDue picks the earliest due timer, with
 * ties going to the lowest order, moves the clock to its due time, re-arms it, and then calls its
 * callback.
 */
#include "ThreadTimers.h"

#include <algorithm>

#include "ErrorState.h"

namespace acadhost {

std::vector<ThreadTimers::Timer>::iterator ThreadTimers::find(UINT_PTR id) {
  return std::find_if(m_timers.begin(), m_timers.end(), [id](const Timer& t) { return t.id == id; });
}

std::vector<ThreadTimers::Timer>::iterator ThreadTimers::earliest() {
  return std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
}

UINT_PTR ThreadTimers::set(HWND window, UINT_PTR id, UINT elapse, TIMERPROC callback) {
  if (window != nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // only thread timers exist here
    return 0;
  }
  // Periods below the minimum are raised to it, e.g. 0 becomes 10.
  elapse = std::max(elapse, USER_TIMER_MINIMUM);
  // Id 0 always creates a timer; a nonzero id that is not found also creates one, under a fresh id
  // rather than the requested one.
  const auto existing = id != 0 ? find(id) : m_timers.end();
  if (existing != m_timers.end()) {
    existing->elapse = elapse;
    existing->callback = callback;
    existing->due = m_now + elapse;
    // A re-armed timer gets a new order, so it sorts after other timers due at the same time.
    existing->order = m_nextOrder++;
    return id;
  }
  const UINT_PTR newId = m_nextId++;
  m_timers.push_back(Timer{newId, elapse, callback, m_now + elapse, m_nextOrder++});
  return newId;
}

bool ThreadTimers::kill(HWND window, UINT_PTR id) {
  // When a window is given, no lookup is done and the call fails.
  const auto it = window == nullptr ? find(id) : m_timers.end();
  if (it == m_timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  m_timers.erase(it);
  return true;
}

std::optional<uint64_t> ThreadTimers::nextDue() const {
  if (m_timers.empty()) return std::nullopt;
  // Only the time is returned here, so ties need no order.
  return std::min_element(m_timers.begin(), m_timers.end(),
                          [](const Timer& a, const Timer& b) { return a.due < b.due; })
      ->due;
}

bool ThreadTimers::dispatchNextDue(uint64_t limit) {
  const auto it = earliest();
  // E.g. with the clock at 0 and a timer due at 500, a limit of 400 returns false; a limit of 500
  // dispatches it.
  if (it == m_timers.end() || it->due > limit) return false;
  // max keeps the clock from moving back when a timer is already overdue.
  m_now = std::max(m_now, it->due);
  // The next period counts from this delivery, as for a WM_TIMER message.
  it->due = m_now + it->elapse;
  it->order = m_nextOrder++;
  // The id and callback are copied before the call, because the callback may set or kill timers,
  // which can erase from or reallocate the vector.
  const UINT_PTR id = it->id;
  const TIMERPROC callback = it->callback;
  // A timer with a null callback is still rescheduled; the time passed is the clock truncated to a
  // DWORD.
  if (callback != nullptr) callback(nullptr, WM_TIMER, id, static_cast<DWORD>(m_now));
  return true;
}

void ThreadTimers::advanceTo(uint64_t time) { m_now = std::max(m_now, time); }

}  // namespace acadhost
