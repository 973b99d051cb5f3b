// Feeds arbitrary bytes to the LAZ decoder as the contents of a file: header and VLRs
// are read the way the LAS reader reads them, then every point is pulled.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "LazPointReader.h"

namespace {

constexpr size_t kHeaderSizeOffset = 94;
constexpr size_t kPointDataOffset = 96;
constexpr size_t kVlrCountOffset = 100;
constexpr size_t kPointFormatOffset = 104;
constexpr size_t kRecordLengthOffset = 105;
constexpr size_t kLegacyCountOffset = 107;
constexpr size_t kPointCount64Offset = 247;
constexpr size_t kExtendedHeaderSize = 375;
constexpr size_t kMinimumHeaderSize = 227;
constexpr size_t kVlrHeaderSize = 54;
constexpr uint16_t kLaszipRecordId = 22204;
// Highly compressible input can hold millions of points; enough to reach every path.
constexpr uint64_t kMaxPoints = 200000;

uint64_t get(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

// The bytes as a file the reader can open by path.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("laz_fuzz", 0)) {}
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  bool fill(const uint8_t* data, size_t size) {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

bool readLayout(const uint8_t* data, size_t size, laz::LaszipInfo& info, laz::LazLayout& layout) {
  if (size < kMinimumHeaderSize) return false;
  const size_t headerSize = get(data + kHeaderSizeOffset, 2);
  layout.pointDataOffset = get(data + kPointDataOffset, 4);
  layout.pointFormat = data[kPointFormatOffset] & 0x3F;
  layout.recordLength = static_cast<uint16_t>(get(data + kRecordLengthOffset, 2));
  layout.pointCount = get(data + kLegacyCountOffset, 4);
  if (headerSize >= kExtendedHeaderSize && size >= kPointCount64Offset + 8 &&
      get(data + kPointCount64Offset, 8) != 0) {
    layout.pointCount = get(data + kPointCount64Offset, 8);
  }
  const uint64_t vlrs = get(data + kVlrCountOffset, 4);
  size_t at = headerSize;
  for (uint64_t i = 0; i < vlrs && at + kVlrHeaderSize <= size; ++i) {
    const size_t length = get(data + at + 20, 2);
    if (at + kVlrHeaderSize + length > size) return false;
    const std::string user(reinterpret_cast<const char*>(data + at + 2), 14);
    if (user == "laszip encoded" && get(data + at + 18, 2) == kLaszipRecordId) {
      info = laz::parseLaszipRecord(data + at + kVlrHeaderSize, length);
      return true;
    }
    at += kVlrHeaderSize + length;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  laz::LaszipInfo info;
  laz::LazLayout layout;
  try {
    if (!readLayout(data, size, info, layout)) return 0;
    if (!file.fill(data, size)) return 0;
    const unsigned threads = size % 3 == 0 ? 2 : 1;
    laz::LazPointReader reader(file.path(), info, layout, threads);
    uint64_t n = 0;
    uint32_t sum = 0;
    while (n < kMaxPoints) {
      const uint8_t* record = reader.next();
      if (record == nullptr) break;
      sum += record[0] + record[layout.recordLength - 1];
      ++n;
    }
    if (n < layout.pointCount && n < kMaxPoints && reader.error().empty()) __builtin_trap();
    return static_cast<int>(sum & 0);
  } catch (const laz::LazError&) {
    return 0;
  }
}
