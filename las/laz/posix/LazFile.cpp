/*
 * Opens a file read-only and records its size at open time. readUpTo fills a buffer from any
 * offset with pread, which uses no shared file position, so several readers can use one
 * descriptor.
 */
#include "LazFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "LazPointReader.h"

namespace laz {

namespace {

LazError systemError(const std::string& path, const char* what) {
  return LazError(path + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

LazFile::LazFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // systemError reads errno right away, before any other call can change it.
  if (fd < 0) throw systemError(path, "cannot open");
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The error is built before close, so its text reports the fstat failure, not anything from
    // close.
    const LazError error = systemError(path, "cannot read the file size");
    ::close(fd);
    throw error;
  }
  file_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  // Chunks are read front to back.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

LazFile::~LazFile() {
  if (file_ != kNoFile) ::close(static_cast<int>(file_));
}

bool LazFile::readUpTo(uint64_t offset, size_t n, uint8_t* into, size_t& got, std::string& problem) const {
  got = 0;
  while (got < n) {
    const ssize_t r = ::pread(static_cast<int>(file_), into + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      problem = std::string("read error (") + std::strerror(errno) + ")";
      return false;
    }
    // Zero bytes means end of file: the call still returns true, and got is less than n.
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace laz
