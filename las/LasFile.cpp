#include "LasFile.h"

#include <utility>

namespace las {

LasFile::~LasFile() { close(); }

LasFile::LasFile(LasFile&& other) noexcept
    : file_(std::exchange(other.file_, kNoFile)), size_(std::exchange(other.size_, 0)) {}

LasFile& LasFile::operator=(LasFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, kNoFile);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace las
