/*
 * Feeds LAZ point data through the record interface: the constructor builds a decoder from the
 * LASzip VLR and the header's layout, and each call hands on one decoded run, copying the
 * decoder's error and failure flag once runs stop.
 */
#include "LazRecordSource.h"

#include "LasHeaderReader.h"

namespace las {

LazRecordSource::LazRecordSource(const std::string& path, const LasHeader& header,
                                 const LasVlr& laszipRecord) {
  const laz::LaszipInfo info =
      laz::parseLaszipRecord(laszipRecord.payload.data(), laszipRecord.payload.size());
  laz::LazLayout layout;
  layout.pointDataOffset = header.pointDataOffset;
  layout.pointCount = static_cast<uint64_t>(header.pointCount);
  layout.recordLength = header.recordLength;
  layout.pointFormat = header.pointFormat;
  layout.dataEnd = pointDataEnd(header);
  reader_ = std::make_unique<laz::LazPointReader>(path, info, layout);
  // The bound comes from what the decoder lists rather than the header's declared count.
  pointsItCanHold_ = reader_->pointsListed();
}

size_t LazRecordSource::nextRecords(const uint8_t*& first) {
  // Whole decoded blocks, so that the caller's work per run is shared out over many records.
  const size_t records = reader_->nextRun(first);
  if (records == 0) {
    error_ = reader_->error();
    readFailed_ = reader_->readFailed();
  }
  return records;
}

}  // namespace las
