/*
 * Gives LasFile its ownership rules: a move hands over the descriptor and size and leaves the
 * source closed, and destruction closes whatever is still held.
 */
#include "LasFile.h"

#include <string>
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

std::string LasFile::shrinkingReason() const {
  const std::string opened = std::to_string(size_);
  uint64_t now = 0;
  const std::string said = "the file became shorter while it was read (it ";
  // When the current size cannot be learned, the message falls back to the size at opening.
  if (!sizeNow(now)) return said + "was " + opened + " bytes long when it was opened)";
  return said + "is now " + std::to_string(now) + " bytes long, " + opened + " when it was opened)";
}

}  // namespace las
