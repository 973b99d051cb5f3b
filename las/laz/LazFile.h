#pragma once
// A LAZ file read at explicit positions, from any thread. Every read copies the bytes into the
// caller's memory, so a file that shrinks or cannot be read under the decoder gives an error, never a
// fault.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LasFile.h"

namespace laz {

class LazFile {
 public:
  // Throws LazError naming the file when it cannot be opened.
  explicit LazFile(const std::string& path);
  LazFile(const LazFile&) = delete;
  LazFile& operator=(const LazFile&) = delete;

  // The size when it was opened.
  uint64_t size() const { return file_.size(); }

  // Reads the n bytes at offset into `into`. Throws LazError when they lie beyond the size at opening,
  // or when the file no longer holds them or the system cannot read them (readFailed() then holds).
  void read(uint64_t offset, size_t n, uint8_t* into) const;
  // The same into a buffer sized to n.
  void read(uint64_t offset, size_t n, std::vector<uint8_t>& into) const;

  // True once a read found the file shorter than at opening, or the system failed to read it.
  bool readFailed() const { return readFailed_.load(std::memory_order_relaxed); }

 private:
  las::LasFile file_;
  mutable std::atomic<bool> readFailed_{false};
};

}  // namespace laz
