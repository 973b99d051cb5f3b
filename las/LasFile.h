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
  uint64_t size() const { return size_; }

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
