/*
 * Opens a LAS file read-only, refuses anything that is not a regular file, records its size and
 * reads at offsets with pread. open first releases any file already held, and close puts the
 * object back into the no-file state with size 0.
 */
#include "LasFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace las {

bool LasFile::open(const std::string& path, std::string& error) {
  close();
  // Non-blocking, so that a pipe is refused below instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::string("cannot open file (") + std::strerror(errno) + ")";
    return false;
  }
  struct stat info {};
  // When fstat fails, info stays zeroed, so S_ISDIR is false and the message says the file is not
  // a regular file.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? "cannot open file (it is a directory)"
                                  : "cannot open file (not a regular file)";
    ::close(fd);
    return false;
  }
  file_ = fd;
  size_ = static_cast<uint64_t>(info.st_size);
  // Points are read front to back in large blocks.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

void LasFile::close() {
  if (file_ != kNoFile) ::close(static_cast<int>(file_));
  file_ = kNoFile;
  size_ = 0;
}

// Asks for the size again, so growth since open is seen; size_ is left unchanged. Returns false
// when no file is open.
bool LasFile::sizeNow(uint64_t& bytes) const {
  struct stat info {};
  if (file_ == kNoFile || ::fstat(static_cast<int>(file_), &info) != 0) return false;
  bytes = static_cast<uint64_t>(info.st_size);
  return true;
}

// Returns the bytes read, fewer than n only at end of file, or -1 with error set. A read
// interrupted by a signal is retried.
int64_t LasFile::readAt(uint64_t offset, void* buffer, size_t n, std::string& error) const {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(static_cast<int>(file_), out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      error = std::string("read error (") + std::strerror(errno) + ")";
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

}  // namespace las
