#include "OsServices.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  return OdString((fromEnvironment && *fromEnvironment) ? fromEnvironment : kFallbackTempDir, CP_UTF_8);
}

OdString temporaryFolderSetting() { return OdString(L"TMPDIR"); }

OdString temporaryFolder() {
  std::string dir = namedTemporaryFolder().toUtf8();
  if (!isDirectory(dir)) return OdString();
  if (dir.back() != '/') dir += '/';
  return OdString(dir, CP_UTF_8);
}

OdString systemErrorText(OdUInt32 code) { return OdString(std::strerror(static_cast<int>(code)), CP_UTF_8); }

void fillRandom(void* bytes, std::size_t count) {
  auto* out = static_cast<OdUInt8*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::getrandom(out + done, count - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw OdError(L"The system's random source failed");
    }
    done += static_cast<std::size_t>(got);
  }
}

void writeStandardOutput(const OdString& text) {
  if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return;
  const std::string narrow = text.toUtf8();
  std::fwrite(narrow.data(), 1, narrow.size(), stdout);
  std::fflush(stdout);
}

}  // namespace odos
