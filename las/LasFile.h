#pragma once
// An open file read at explicit positions (one descriptor or handle, closed on destruction).
// One implementation per platform.

#include <cstddef>
#include <cstdint>
#include <string>

namespace las {

class LasFile {
 public:
  LasFile() = default;
  ~LasFile();
  LasFile(LasFile&& other) noexcept;
  LasFile& operator=(LasFile&& other) noexcept;
  LasFile(const LasFile&) = delete;
  LasFile& operator=(const LasFile&) = delete;

  // Opens a regular file for reading; on failure returns the reason.
  bool open(const std::string& path, std::string& error);
  void close();
  bool isOpen() const { return file_ != kNoFile; }
  // The size when it was opened.
  uint64_t size() const { return size_; }
  // The size now, which another program may have changed; false when the system cannot tell.
  bool sizeNow(uint64_t& bytes) const;
  // Why a read found fewer bytes than size() promised: the file became shorter while it was read.
  std::string shrinkingReason() const;

  // Reads up to n bytes at offset, fewer only at the end of the file.
  // Returns the count read, or -1 with the reason in error.
  int64_t readAt(uint64_t offset, void* buffer, size_t n, std::string& error) const;

 private:
  // The system's descriptor or handle; both systems mark "none" with -1.
  static constexpr intptr_t kNoFile = -1;
  intptr_t file_ = kNoFile;
  uint64_t size_ = 0;
};

}  // namespace las
