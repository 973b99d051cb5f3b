#pragma once
// Where the reader takes its uncompressed point records from: runs of whole
// records in file order, so the per-point path is a pointer step.

#include <cstddef>
#include <cstdint>
#include <string>

namespace las {

class RecordSource {
 public:
  virtual ~RecordSource() = default;

  // Points first at the next run of whole records and returns how many it
  // holds (valid until the next call). Returns 0 at the end of the point data
  // or on a failure, which error() then names.
  virtual size_t nextRecords(const uint8_t*& first) = 0;

  const std::string& error() const { return error_; }
  // True when the records ended because the file could not be read: it became shorter than when it
  // was opened, or the system failed to read it.
  bool readFailed() const { return readFailed_; }

  // The most points the data can yield, as far as it tells before decoding.
  uint64_t pointsItCanHold() const { return pointsItCanHold_; }

 protected:
  std::string error_;
  bool readFailed_ = false;
  uint64_t pointsItCanHold_ = UINT64_MAX;
};

}  // namespace las
