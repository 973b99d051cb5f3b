/*
 * Thin wrappers over POSIX calls for the kit: access checks, the temporary folder named by TMPDIR,
 * error texts, stack reservation, random bytes and writes to standard output. The functions share
 * no state and may be called in any order.
 */
#include "OsServices.h"

#include <alloca.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "OdError.h"
#include "SystemServices.h"

namespace odos {

namespace {

const char* const kFallbackTempDir = "/tmp";

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool fileAccessible(const OdString& path, OdUInt32 access) {
  int mode = F_OK;
  if (access & kFileRead) mode |= R_OK;
  if (access & kFileWrite) mode |= W_OK;
  return !path.isEmpty() && ::access(path.toUtf8().c_str(), mode) == 0;
}

OdString namedTemporaryFolder() {
  const char* const fromEnvironment = std::getenv("TMPDIR");
  // An unset or empty TMPDIR gives /tmp.
  return OdString((fromEnvironment && *fromEnvironment) ? fromEnvironment : kFallbackTempDir, CP_UTF_8);
}

OdString temporaryFolderSetting() { return OdString(L"TMPDIR"); }

OdString temporaryFolder() {
  std::string dir = namedTemporaryFolder().toUtf8();
  if (!isDirectory(dir)) return OdString();
  // The trailing slash lets callers append a file name directly; a name that is no folder gives an
  // empty string above.
  if (dir.back() != '/') dir += '/';
  return OdString(dir, CP_UTF_8);
}

OdString systemErrorText(OdUInt32 code) { return OdString(std::strerror(static_cast<int>(code)), CP_UTF_8); }

// Touches bytes of stack below the caller's frame, so that the system extends the stack's mapping
// there, then gives the pages back: the mapping stays, and costs no memory until it is used.
__attribute__((noinline)) void reserveStack(std::size_t bytes) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // Capped at half the soft limit so that the alloca below stays inside the stack; an unlimited
    // stack leaves the request as asked.
    bytes = std::min<std::size_t>(bytes, static_cast<std::size_t>(limit.rlim_cur) / 2);
  }
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  auto* const area = static_cast<volatile char*>(alloca(bytes));
  for (std::size_t at = 0; at < bytes; at += page) area[at] = 0;
  // Whole pages inside the area only: the page above it holds this frame.
  const auto first = (reinterpret_cast<std::uintptr_t>(area) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(area) + bytes) / page * page;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

void fillRandom(void* bytes, std::size_t count) {
  auto* out = static_cast<OdUInt8*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    // getrandom may return fewer bytes than asked or be interrupted by a signal; the loop resumes
    // where it stopped.
    const ssize_t got = ::getrandom(out + done, count - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw OdError(L"The system's random source failed");
    }
    done += static_cast<std::size_t>(got);
  }
}

void writeStandardOutput(const OdString& text) {
  // F_GETFD fails when descriptor 1 is closed, and nothing is written then.
  if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return;
  const std::string narrow = text.toUtf8();
  std::fwrite(narrow.data(), 1, narrow.size(), stdout);
  std::fflush(stdout);
}

}  // namespace odos
