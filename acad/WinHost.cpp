/*
 * Implements the Windows timer, tick-count and process calls against the current AcadSession. Each
 * call fails, setting the last error where shown, when no session is current.
 */
#include "WinHost.h"

#include "AcadSession.h"
#include "ErrorState.h"

using acadhost::AcadSession;

namespace {

// What GetCurrentProcess returns on the host platform: a pseudo handle.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

}  // namespace

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC callback) {
  AcadSession* const session = AcadSession::current();
  if (session == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return session->timers().set(window, id, elapse, callback);
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  AcadSession* const session = AcadSession::current();
  // No session counts as failure, the same as an unknown timer.
  return session != nullptr && session->timers().kill(window, id) ? TRUE : FALSE;
}

DWORD GetTickCount() {
  AcadSession* const session = AcadSession::current();
  // The tick count is the host clock truncated to 32 bits, and 0 when no session is current.
  return session != nullptr ? static_cast<DWORD>(session->timers().now()) : 0;
}

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  AcadSession* const session = AcadSession::current();
  // Only the pseudo handle from GetCurrentProcess is accepted; any other handle fails.
  if (process != kCurrentProcess || session == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The session ends with the exit code converted to int.
  session->terminate(static_cast<int>(exitCode));
  return TRUE;
}
