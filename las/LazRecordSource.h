#pragma once
// Records of a LAZ file, decompressed by the LAZ decoder.

#include <memory>

#include "LasHeader.h"
#include "LazPointReader.h"
#include "RecordSource.h"

namespace las {

class LazRecordSource final : public RecordSource {
 public:
  // Throws laz::LazError when the file cannot be decoded at all.
  LazRecordSource(const std::string& path, const LasHeader& header, const LasVlr& laszipRecord);

  size_t nextRecords(const uint8_t*& first) override;

 private:
  std::unique_ptr<laz::LazPointReader> reader_;
};

}  // namespace las
