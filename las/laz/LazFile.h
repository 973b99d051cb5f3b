#pragma once
// A LAZ file read at explicit positions, from any thread. Every read copies the bytes into the
// caller's memory, so a file that shrinks or cannot be read under the decoder gives an error, never a
// fault. One implementation per platform.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace laz {

class LazFile {
 public:
  // Throws LazError naming the file when it cannot be opened.
  explicit LazFile(const std::string& path);
  ~LazFile();
  LazFile(const LazFile&) = delete;
  LazFile& operator=(const LazFile&) = delete;

  // The size when it was opened.
  uint64_t size() const { return size_; }

  // Reads the n bytes at offset into `into`. Throws LazError when they lie beyond the size at opening,
  // or when the file no longer holds them or the system cannot read them (readFailed() then holds).
  void read(uint64_t offset, size_t n, uint8_t* into) const;
  // The same into a buffer sized to n.
  void read(uint64_t offset, size_t n, std::vector<uint8_t>& into) const;

  // True once a read found the file shorter than at opening, or the system failed to read it.
  bool readFailed() const { return readFailed_.load(std::memory_order_relaxed); }

 private:
  // Reads up to n bytes at offset, fewer only where the file ends, and sets got; false with the
  // system's reason when the system fails.
  bool readUpTo(uint64_t offset, size_t n, uint8_t* into, size_t& got, std::string& problem) const;

  // The system's descriptor or handle; both systems mark "none" with -1.
  static constexpr intptr_t kNoFile = -1;
  intptr_t file_ = kNoFile;
  uint64_t size_ = 0;
  mutable std::atomic<bool> readFailed_{false};
};

}  // namespace laz
