/*
 * Maps a whole file read-only into memory. The descriptor closes when the constructor returns,
 * because the mapping stays valid without it. The destructor unmaps the view.
 */
#include "MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "LazPointReader.h"

namespace laz {

namespace {

// Closes the descriptor on every exit from the constructor, including each throw.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

LazError systemError(const std::string& path, const char* what) {
  return LazError(path + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

MappedFile::MappedFile(const std::string& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw systemError(path, "cannot open");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw systemError(path, "cannot read the file size");
  size_ = static_cast<uint64_t>(st.st_size);
  // mmap refuses a zero length, so an empty file leaves data_ unset and the destructor does
  // nothing.
  if (size_ == 0) return;
  void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (p == MAP_FAILED) throw systemError(path, "cannot map");
  ::madvise(p, size_, MADV_SEQUENTIAL);
  data_ = static_cast<const uint8_t*>(p);
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
}

}  // namespace laz
