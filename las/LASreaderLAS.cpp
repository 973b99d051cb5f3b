/*
 * Reads a LAS or LAZ point file. open clears all state, reads the header with readLasHeader, then
 * builds a plain or a LAZ record source, depending on the compressed flag and the LASzip VLR. The
 * source hands out runs of records. readPoint decodes them one at a time, readRecords hands out
 * the rest of a run at once, and both call refill when the run is used up. Errors pass through
 * report, which keeps the last line and sends it to the sink; warnings go to the sink only.
 */
#include "LASreaderLAS.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <utility>

#include "LasFile.h"
#include "LasFormat.h"
#include "LasHeaderReader.h"
#include "LazRecordSource.h"
#include "LittleEndian.h"
#include "PlainRecordSource.h"
#include "RecordSource.h"

namespace las {
namespace {

// The LAZ decoder may already name the file; the line names it once.
std::string withoutPath(const std::string& path, const std::string& message) {
  const std::string prefix = path + ": ";
  // For path "a.laz" the message "a.laz: bad chunk" becomes "bad chunk"; other messages pass
  // unchanged.
  return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

}  // namespace

LASreaderLAS::LASreaderLAS()
    : sink_([](const std::string& line) { std::cerr << line << '\n'; }) {}

LASreaderLAS::~LASreaderLAS() = default;

void LASreaderLAS::setMessageSink(MessageSink sink) { sink_ = std::move(sink); }

void LASreaderLAS::report(const std::string& what) {
  lastError_ = path_ + ": " + what;
  if (sink_) sink_(lastError_);
}

void LASreaderLAS::warn(const std::string& what) {
  if (sink_) sink_(path_ + ": warning: " + what);
}

bool LASreaderLAS::open(const char* utf8Path, uint32_t ioBufferSize) {
  // Closing first lets the same reader open another file: it drops the old source and its run
  // pointers, and clears sourceDone_.
  close();
  header_ = LasHeader{};
  point_ = LasPoint{};
  pointsRead_ = 0;
  lastError_.clear();
  path_ = utf8Path ? utf8Path : "";
  if (path_.empty()) {
    lastError_ = "LAS reader: no file name given";
    if (sink_) sink_(lastError_);
    return false;
  }
  if (!openSource(ioBufferSize)) {
    // A failed open leaves no source and an empty header, so pointsTheFileCanHold gives 0 and
    // readPoint returns false.
    source_.reset();
    header_ = LasHeader{};
    return false;
  }
  recordLength_ = header_.recordLength;
  rgbOffset_ = rec::rgbOffset(header_.pointFormat);
  point_.hasRgb = rgbOffset_ != 0;
  return true;
}

bool LASreaderLAS::openSource(uint32_t ioBufferSize) {
  LasFile file;
  std::string problem;
  if (!file.open(path_, problem)) {
    report(problem);
    return false;
  }
  problem = readLasHeader(file, header_, [this](const std::string& w) { warn(w); });
  if (!problem.empty()) {
    report(problem);
    return false;
  }
  const LasVlr* laszip = header_.findVlr(kLaszipUserId, kLaszipRecordId);
  // Either the header's flag or a LASzip VLR makes the file count as compressed; the flag is then
  // set so header() shows it.
  if (!header_.compressed && laszip == nullptr) {
    source_ = std::make_unique<PlainRecordSource>(std::move(file), header_.pointDataOffset,
                                                  pointDataEnd(header_), static_cast<uint64_t>(header_.pointCount),
                                                  header_.recordLength, ioBufferSize);
    return true;
  }
  header_.compressed = true;
  if (laszip == nullptr) {
    report("point data marked as compressed but the LASzip VLR is missing");
    return false;
  }
  try {
    source_ = std::make_unique<LazRecordSource>(path_, header_, *laszip);
  } catch (const std::bad_alloc&) {
    // Running out of memory is passed on to the caller, never reported as a damaged file.
    throw;  // no fault of the file's
  } catch (const std::exception& e) {
    report(withoutPath(path_, e.what()));
    return false;
  }
  return true;
}

uint64_t LASreaderLAS::pointsTheFileCanHold() const {
  if (!source_) return 0;
  // The smaller of the header's count and the source's own count.
  return std::min(las::pointsTheFileCanHold(header_), source_->pointsItCanHold());
}

void LASreaderLAS::close() {
  source_.reset();
  nextRecord_ = runEnd_ = nullptr;
  sourceDone_ = false;
}

bool LASreaderLAS::readPoint() {
  if (nextRecord_ == runEnd_ && !refill()) return false;
  decodeRecord(nextRecord_, point_);
  nextRecord_ += recordLength_;
  ++pointsRead_;
  return true;
}

size_t LASreaderLAS::readRecords(const uint8_t*& first) {
  if (nextRecord_ == runEnd_ && !refill()) return 0;
  // For example, a run of 2000 bytes with 20-byte records gives 100 records.
  const size_t records = static_cast<size_t>(runEnd_ - nextRecord_) / recordLength_;
  first = nextRecord_;
  nextRecord_ = runEnd_;
  pointsRead_ += static_cast<int64_t>(records);
  return records;
}

bool LASreaderLAS::refill() {
  if (!source_ || sourceDone_) return false;
  // Stops at the declared count even when the source could give more; records taken by readRecords
  // count toward it too.
  if (pointsRead_ >= header_.pointCount) {
    sourceDone_ = true;
    return false;
  }
  const uint8_t* first = nullptr;
  const size_t records = source_->nextRecords(first);
  // Zero records before the declared count are reached: the source's own error if it has one, else
  // a short file, told apart by whether the point data ends before the file does.
  if (records == 0) {
    sourceDone_ = true;
    if (!source_->error().empty())
      report(withoutPath(path_, source_->error()));
    else
      report((pointDataEnd(header_) < header_.fileSize ? "end of the point data after " : "end of file after ") +
             std::to_string(pointsRead_) + " of " + std::to_string(header_.pointCount) + " points");
    return false;
  }
  nextRecord_ = first;
  runEnd_ = first + records * recordLength_;
  return true;
}

void LASreaderLAS::decodeRecord(const uint8_t* record, LasPoint& point) const {
  point.X = readI32(record + rec::kX);
  point.Y = readI32(record + rec::kY);
  point.Z = readI32(record + rec::kZ);
  point.intensity = readU16(record + rec::kIntensity);
  // Set for every record; without colour, rgb keeps whatever the point held before.
  point.hasRgb = rgbOffset_ != 0;
  if (rgbOffset_ != 0) {
    const uint8_t* rgb = record + rgbOffset_;
    point.rgb[0] = readU16(rgb);
    point.rgb[1] = readU16(rgb + 2);
    point.rgb[2] = readU16(rgb + 4);
  }
}

}  // namespace las
