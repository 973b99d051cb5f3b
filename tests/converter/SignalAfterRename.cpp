// Loaded into the converter program ahead of the C library (LD_PRELOAD) by the tests of a stop
// request that comes once the scan is in place: after the first rename that succeeds, the next sync
// (that of the output's folder, after the lock around the rename is let go) sends the process the
// signal named by VX_SIGNAL_AFTER_RENAME and waits, so that the request is handled before the run
// goes on. A run that went on would print its Done line.

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<bool> gRenamed{false};

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  const int result = real(from, to);
  if (result == 0) gRenamed = true;
  return result;
}

extern "C" int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  const char* const signal = std::getenv("VX_SIGNAL_AFTER_RENAME");
  if (signal != nullptr && gRenamed.exchange(false)) {
    ::kill(::getpid(), std::atoi(signal));
    // The process ends long before: the whole wait is a run that ignored the request.
    timespec wait{5, 0};
    while (::nanosleep(&wait, &wait) != 0) {
    }
  }
  return real(fd);
}
