#pragma once
// Caps the size of any file this process writes, as a full disk would, for the life of the
// object: a write past the cap fails instead of raising SIGXFSZ. Checks belong outside its
// life, since a test log written to a file is capped as well.

#include <sys/resource.h>

#include <csignal>
#include <functional>

#include "OdError.h"

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit capped = m_old;
    capped.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &capped);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Runs the step under a cap of the given size; returns the code of the OdError it raised,
  // or eOk when it raised none.
  static OdResult codeRaisedUnder(rlim_t bytes, const std::function<void()>& step) {
    const FileSizeLimit cap(bytes);
    try {
      step();
    } catch (const OdError& error) {
      return error.code();
    }
    return eOk;
  }

 private:
  void (*m_oldHandler)(int);
  rlimit m_old{};
};
