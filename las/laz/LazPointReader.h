#pragma once
// LASzip decompression: turns the compressed point data block of a LAZ file
// back into uncompressed LAS point records.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace laz {

// A LAZ file that cannot be decoded: the text says what is wrong.
class LazError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LaszipItem {
  uint16_t type = 0;
  uint16_t size = 0;
  uint16_t version = 0;
};

// The "laszip encoded" / 22204 VLR.
struct LaszipInfo {
  uint16_t compressor = 0;
  uint16_t coder = 0;
  uint8_t versionMajor = 0;
  uint8_t versionMinor = 0;
  uint16_t versionRevision = 0;
  uint32_t options = 0;
  uint32_t chunkSize = 0;
  int64_t numberOfSpecialEvlrs = -1;
  int64_t offsetToSpecialEvlrs = -1;
  std::vector<LaszipItem> items;
};

// Parses the VLR payload; throws LazError for a record that is short, names an
// unknown compressor, coder or item, or whose items do not fit together.
LaszipInfo parseLaszipRecord(const uint8_t* payload, size_t size);

// Where the compressed points lie in the file, from its header.
struct LazLayout {
  uint64_t pointDataOffset = 0;
  uint64_t pointCount = 0;
  uint16_t recordLength = 0;  // uncompressed record length of the header
  uint8_t pointFormat = 0;    // 0..10, compression bits removed
  // Where the compressed data ends at the latest (the first EVLR after it); 0: the end of the file.
  uint64_t dataEnd = 0;
};

// Delivers the decoded records one by one in file order. Decodes chunks on
// worker threads ahead of the caller when the file has a chunk table. Memory
// running out, on whichever thread, raises std::bad_alloc in the caller.
class LazPointReader {
 public:
  // threads: 0 = one per logical processor, 1 = decode on the calling thread only.
  // Throws LazError when the file cannot be decoded at all (bad record, no
  // usable chunk table where one is required, I/O failure).
  LazPointReader(const std::string& path, const LaszipInfo& info, const LazLayout& layout,
                 unsigned threads = 0);
  ~LazPointReader();
  LazPointReader(const LazPointReader&) = delete;
  LazPointReader& operator=(const LazPointReader&) = delete;

  // The next record (layout.recordLength bytes, uncompressed LAS layout), valid
  // until the next call; nullptr after the last point or when the data is
  // damaged or cut short, in which case error() says why (empty at a normal end).
  const uint8_t* next();
  // Instead of next: the records not yet handed out of the decoded block, or the whole next
  // block, at once (stride recordLength bytes, valid until the next call). Returns how many,
  // 0 where next would return nullptr.
  size_t nextRun(const uint8_t*& first);

  const std::string& error() const { return error_; }
  // True when decoding stopped because the file could not be read: it became shorter than when it
  // was opened, or the system failed to read it.
  bool readFailed() const { return readFailed_; }

  // The points the chunk table lists (a layered last chunk by the count it stores), at most the
  // header's count; the header's count when the file has no usable table.
  uint64_t pointsListed() const;

 private:
  class Impl;
  const uint8_t* nextBlock();

  std::unique_ptr<Impl> impl_;
  std::string error_;
  bool readFailed_ = false;
  // The decoded block being handed out.
  const uint8_t* cursor_ = nullptr;
  const uint8_t* blockEnd_ = nullptr;
  size_t stride_ = 0;
};

inline const uint8_t* LazPointReader::next() {
  if (cursor_ != blockEnd_) {
    const uint8_t* record = cursor_;
    cursor_ += stride_;
    return record;
  }
  return nextBlock();
}

}  // namespace laz
