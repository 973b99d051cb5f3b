#include "StopRequests.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <string>
#include <thread>

#include "FileShareTable.h"
#include "TempFileRegistry.h"

namespace {

sigset_t stopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  return signals;
}

// Runs in ordinary thread context, so it may take locks and free memory.
[[noreturn]] void stopOnRequest(sigset_t signals) {
  int signal = 0;
  while (::sigwait(&signals, &signal) != 0) {
  }
  // Held until the end: no file is being made, deleted or put in place while the names are taken,
  // and none after.
  OdFileShareTable::instance().mutex().lock();
  for (const std::string& name : odTakeTempFileNames()) ::unlink(name.c_str());
  // Once its result is in place the run has succeeded; only its clean-up is cut short.
  ::_exit(odRunResultInPlace() ? 0 : 128 + signal);
}

}  // namespace

void odHandleStopRequests() {
  // Both would end the process before it can say why a write failed: past the file-size limit, or
  // to a standard output nobody reads any more.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t signals = stopSignals();
  // Every thread started later inherits the mask, so only the waiting thread takes these signals.
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  odTrackTempFiles();
  try {
    std::thread(stopOnRequest, signals).detach();
  } catch (const std::exception&) {
    // No thread to be had (no memory for its stack): the signals end the process as the system does.
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
}
