#pragma once
// Records of an uncompressed LAS file, read in large blocks with pread.

#include <vector>

#include "LasFile.h"
#include "RecordSource.h"

namespace las {

class PlainRecordSource final : public RecordSource {
 public:
  // Delivers up to recordCount records of recordLength bytes from dataOffset on, those whole before
  // dataEnd, reading bufferSize bytes (rounded to whole records) at a time.
  PlainRecordSource(LasFile file, uint64_t dataOffset, uint64_t dataEnd, uint64_t recordCount,
                    uint16_t recordLength, uint32_t bufferSize);

  size_t nextRecords(const uint8_t*& first) override;

 private:
  LasFile file_;
  uint64_t position_;
  uint64_t end_;  // after the last whole record before the data's end
  uint16_t recordLength_;
  std::vector<uint8_t> buffer_;
};

}  // namespace las
