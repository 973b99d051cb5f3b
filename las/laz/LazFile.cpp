/*
 * Wraps LasFile for positional reads that either fill the whole request or throw LazError, and
 * records failed reads in an atomic flag any thread may query.
 */
#include "LazFile.h"

#include "LazPointReader.h"

namespace laz {

LazFile::LazFile(const std::string& path) {
  std::string error;
  if (!file_.open(path, error)) throw LazError(path + ": " + error);
}

void LazFile::read(uint64_t offset, size_t n, uint8_t* into) const {
  const uint64_t size = file_.size();
  // Comparing n with size - offset after checking offset avoids overflow; e.g. size 100, offset
  // 90, n 20 fails.
  if (offset > size || n > size - offset) {
    throw LazError("bytes " + std::to_string(offset) + " to " + std::to_string(offset + n) +
                   " lie beyond the end of the file (" + std::to_string(size) + " bytes)");
  }
  std::string problem;
  const int64_t read = file_.readAt(offset, into, n, problem);
  if (read >= 0 && static_cast<uint64_t>(read) == n) return;
  // The bounds held, so a short or failed read means the file shrank or the system refused.
  readFailed_.store(true, std::memory_order_relaxed);
  // When the read gives no reason, LasFile's shrinkingReason supplies the message.
  if (problem.empty()) problem = file_.shrinkingReason();
  throw LazError(problem);
}

void LazFile::read(uint64_t offset, size_t n, std::vector<uint8_t>& into) const {
  into.resize(n);
  read(offset, n, into.data());
}

}  // namespace laz
