/*
 * Serves uncompressed records by reading whole-record blocks into one reused buffer and advancing
 * a file position to a precomputed end; a short or failed read ends the records as a failure.
 */
#include "PlainRecordSource.h"

#include <algorithm>
#include <string>
#include <utility>

namespace las {

PlainRecordSource::PlainRecordSource(LasFile file, uint64_t dataOffset, uint64_t dataEnd,
                                     uint64_t recordCount, uint16_t recordLength, uint32_t bufferSize)
    : file_(std::move(file)), position_(dataOffset), recordLength_(recordLength) {
  const uint64_t available = dataEnd > dataOffset ? dataEnd - dataOffset : 0;
  // Only whole records before dataEnd count: 100 declared 20-byte records with 1010 bytes
  // available give 50.
  const uint64_t wholeRecords = std::min<uint64_t>(recordCount, available / recordLength);
  end_ = dataOffset + wholeRecords * recordLength;
  // No larger than the records themselves: a small file takes a small buffer.
  const size_t recordsPerBlock =
      static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(bufferSize / recordLength, wholeRecords)));
  buffer_.resize(recordsPerBlock * recordLength);
}

size_t PlainRecordSource::nextRecords(const uint8_t*& first) {
  if (position_ >= end_) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), end_ - position_));
  const int64_t got = file_.readAt(position_, buffer_.data(), wanted, error_);
  // The bytes were there when the file was opened.
  if (got >= 0 && static_cast<size_t>(got) < wanted) error_ = file_.shrinkingReason();
  if (got < 0 || static_cast<size_t>(got) < wanted) {
    readFailed_ = true;
    // Moving to the end makes later calls return 0 without reading again.
    position_ = end_;
    return 0;
  }
  const size_t records = static_cast<size_t>(got) / recordLength_;
  position_ += records * recordLength_;
  first = buffer_.data();
  return records;
}

}  // namespace las
