#pragma once
// Reader of LAS and LAZ point files: header, then points one by one in file order.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "LasHeader.h"
#include "LasPoint.h"
#include "RecordSource.h"

namespace las {

// Memory running out is no fault of the file's: it raises std::bad_alloc, also when it ran out on
// one of the LAZ decoder's threads, and is never reported as a damaged or short file.
class LASreaderLAS {
 public:
  // Receives every error and warning line; the default writes it to standard error.
  using MessageSink = std::function<void(const std::string& line)>;

  LASreaderLAS();
  ~LASreaderLAS();
  LASreaderLAS(const LASreaderLAS&) = delete;
  LASreaderLAS& operator=(const LASreaderLAS&) = delete;

  // Opens a LAS or LAZ file (UTF-8 path) and reads its header and VLRs.
  // Reads the point data through a buffer of ioBufferSize bytes.
  // On failure reports a line naming the file and the problem and returns false.
  bool open(const char* utf8Path, uint32_t ioBufferSize = 262144);

  const LasHeader& header() const { return header_; }

  // Number of point records the file declares (LAS 1.4's 64-bit count included).
  int64_t pointCount() const { return header_.pointCount; }

  // The most points the open file can hold: whole records in the bytes after the point data
  // offset, or the points its LAZ chunk table lists.
  uint64_t pointsTheFileCanHold() const;

  // Reads the next point into point(). Returns false at the end of the points,
  // or when the file ends early or is damaged (reported as an error line);
  // the points read before stay valid.
  bool readPoint();

  const LasPoint& point() const { return point_; }
  // Instead of readPoint: takes the records not yet delivered of the current run, or of the next
  // one, at once. first points at the first record (valid until the next read); returns how many
  // it holds, 0 where readPoint would return false. Records are header().recordLength bytes apart;
  // each is decoded with decodeRecord.
  size_t readRecords(const uint8_t*& first);
  // Decodes one record of this file into point, as readPoint does into point(); safe to call
  // from several threads at once.
  void decodeRecord(const uint8_t* record, LasPoint& point) const;

  // Points delivered by readPoint so far.
  int64_t pointsRead() const { return pointsRead_; }

  // The last error reported, empty when none.
  const std::string& lastError() const { return lastError_; }
  // True when reading stopped because the file could not be read: it became shorter than when it
  // was opened, or the system failed to read it. The points read before are from a file that changed.
  bool readFailed() const { return source_ != nullptr && source_->readFailed(); }

  void close();

  void setMessageSink(MessageSink sink);

 private:
  void report(const std::string& what);
  void warn(const std::string& what);
  bool openSource(uint32_t ioBufferSize);
  bool refill();

  LasHeader header_;
  LasPoint point_;
  int64_t pointsRead_ = 0;
  std::string path_;
  std::string lastError_;
  MessageSink sink_;
  std::unique_ptr<RecordSource> source_;
  const uint8_t* nextRecord_ = nullptr;  // the run of records not yet delivered
  const uint8_t* runEnd_ = nullptr;
  uint16_t recordLength_ = 0;
  uint32_t rgbOffset_ = 0;  // 0: the format has no colour
  bool sourceDone_ = false;
};

}  // namespace las
