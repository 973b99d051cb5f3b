#include "LazFile.h"

#include "LazPointReader.h"

namespace laz {

void LazFile::read(uint64_t offset, size_t n, uint8_t* into) const {
  if (offset > size_ || n > size_ - offset) {
    throw LazError("bytes " + std::to_string(offset) + " to " + std::to_string(offset + n) +
                   " lie beyond the end of the file (" + std::to_string(size_) + " bytes)");
  }
  size_t got = 0;
  std::string problem;
  if (readUpTo(offset, n, into, got, problem) && got == n) return;
  readFailed_.store(true, std::memory_order_relaxed);
  if (problem.empty()) {
    problem = "the file became shorter while it was read (it ends at byte " + std::to_string(offset + got) +
              " of " + std::to_string(size_) + ")";
  }
  throw LazError(problem);
}

void LazFile::read(uint64_t offset, size_t n, std::vector<uint8_t>& into) const {
  into.resize(n);
  read(offset, n, into.data());
}

}  // namespace laz
