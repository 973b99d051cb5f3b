#pragma once
// A whole file mapped read-only into memory for the lifetime of the object.

#include <cstddef>
#include <cstdint>
#include <string>

namespace laz {

class MappedFile {
 public:
  // Throws LazError naming the file when it cannot be opened or mapped.
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace laz
