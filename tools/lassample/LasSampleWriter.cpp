/*
 * Writes a LAS file in two passes over its start: the constructor writes a placeholder header and
 * the VLRs, add() streams encoded records through a 1 MiB buffer while tracking count and bounds,
 * and finish() flushes, appends EVLRs, seeks to offset 0 and rewrites the header and VLRs with the
 * final count, bounds and EVLR start. The rewrite covers exactly the same bytes, because header
 * size and point data offset depend only on the options. Every failure goes through fail(), which
 * throws std::runtime_error prefixed with the path.
 */
#include "LasSampleWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "LasFormat.h"
#include "LittleEndian.h"

namespace vxsample {
namespace {

constexpr size_t kWriteBufferSize = 1 << 20;
constexpr uint8_t kLegacySingleReturn = 0x09;    // return 1 of 1 in 3+3 bits
constexpr uint8_t kExtendedSingleReturn = 0x11;  // return 1 of 1 in 4+4 bits
constexpr uint8_t kUnclassified = 1;

// Copies at most length bytes and adds no terminator, so longer text is cut off and shorter text
// relies on the field having been zeroed beforehand.
void putText(uint8_t* field, const std::string& text, size_t length) {
  std::memcpy(field, text.data(), std::min(text.size(), length));
}

void encodeVlrHeader(uint8_t* head, const SampleVlr& v) {
  std::memset(head, 0, las::vlr::kHeaderSize);
  putText(head + las::vlr::kUserId, v.userId, las::vlr::kUserIdLength);
  las::writeU16(head + las::vlr::kRecordId, v.recordId);
  las::writeU16(head + las::vlr::kPayloadLength, static_cast<uint16_t>(v.payload.size()));
  putText(head + las::vlr::kDescription, v.description, las::vlr::kDescriptionLength);
}

}  // namespace

// The payload starts zeroed, so the data type byte stays 0 and the name is zero-padded after its
// 12 characters.
std::vector<uint8_t> extraBytesDescriptor(uint16_t count) {
  constexpr size_t kOptions = 3;
  constexpr size_t kName = 4;
  std::vector<uint8_t> payload(las::kExtraBytesDescriptorSize, 0);
  payload[kOptions] = static_cast<uint8_t>(count);  // data type 0: options holds the byte count
  putText(payload.data() + kName, "sample bytes", 32);
  return payload;
}

LasSampleWriter::LasSampleWriter(const std::string& path, LasSampleOptions options)
    : path_(path), options_(std::move(options)), buffer_(kWriteBufferSize) {
  // Checked before kLength is indexed by the format.
  if (options_.pointFormat > las::rec::kMaxFormat)
    fail("point format " + std::to_string(options_.pointFormat) + " cannot be written");
  recordLength_ = static_cast<uint16_t>(las::rec::kLength[options_.pointFormat] + options_.extraBytes);
  file_.reset(std::fopen(path.c_str(), "wb"));
  if (!file_) fail(std::string("cannot create file (") + std::strerror(errno) + ")");
  // Until finish() this header holds a zero count and zero bounds; it mainly reserves the bytes
  // before pointDataOffset_.
  writeHeaderAndVlrs();
}

// Runs finish() only when it was never called and the file is still open.
LasSampleWriter::~LasSampleWriter() {
  if (finished_ || !file_) return;
  try {
    finish();
  } catch (const std::exception&) {
    // A destructor cannot report; callers who care call finish() themselves.
  }
}

void LasSampleWriter::fail(const std::string& what) const {
  throw std::runtime_error(path_ + ": " + what);
}

// Both header writes call this, so the VLR list, and with it the point data offset, is the same
// each time. The Extra Bytes VLR goes after the caller's VLRs.
std::vector<SampleVlr> LasSampleWriter::allVlrs() const {
  std::vector<SampleVlr> vlrs = options_.vlrs;
  if (options_.describeExtraBytes && options_.extraBytes > 0)
    vlrs.push_back({las::kSpecUserId, las::kExtraBytesRecordId, "extra bytes",
                    extraBytesDescriptor(options_.extraBytes)});
  return vlrs;
}

void LasSampleWriter::writeBytes(const void* data, size_t size) {
  // Empty writes are skipped, so empty payloads and user bytes cause no fwrite call.
  if (size > 0 && std::fwrite(data, 1, size, file_.get()) != size)
    fail(std::string("write error (") + std::strerror(errno) + ")");
}

void LasSampleWriter::writeHeaderAndVlrs() {
  namespace hdr = las::hdr;
  const uint8_t minor = options_.versionMinor;
  const uint16_t headerSize = las::minimumHeaderSize(minor);
  const std::vector<SampleVlr> vlrs = allVlrs();
  // Header, then each VLR's fixed header plus payload, then the user bytes. For example, header
  // size H, one VLR with a 10-byte payload and 4 user bytes give H + las::vlr::kHeaderSize + 14.
  uint64_t offset = headerSize + options_.userBytes.size();
  for (const SampleVlr& v : vlrs) offset += las::vlr::kHeaderSize + v.payload.size();
  pointDataOffset_ = static_cast<uint32_t>(offset);

  // Sized for the largest (1.4) header, but only headerSize bytes of it are written.
  uint8_t h[hdr::kSize14] = {};
  std::memcpy(h + hdr::kSignature, las::kSignature, sizeof las::kSignature);
  h[hdr::kVersionMajor] = 1;
  h[hdr::kVersionMinor] = minor;
  putText(h + hdr::kSystemIdentifier, "vxsample", hdr::kTextFieldLength);
  putText(h + hdr::kGeneratingSoftware, "lassample", hdr::kTextFieldLength);
  las::writeU16(h + hdr::kCreationDay, 1);
  las::writeU16(h + hdr::kCreationYear, 2024);
  las::writeU16(h + hdr::kHeaderSize, headerSize);
  las::writeU32(h + hdr::kPointDataOffset, pointDataOffset_);
  las::writeU32(h + hdr::kNumberOfVlrs, static_cast<uint32_t>(vlrs.size()));
  h[hdr::kPointFormat] = options_.pointFormat;
  las::writeU16(h + hdr::kRecordLength, recordLength_);

  // Point counts: 1.4 keeps the legacy fields at 0 where they cannot hold the count.
  const bool legacyFits = count_ <= std::numeric_limits<uint32_t>::max() &&
                          (minor < 4 || options_.pointFormat <= 5);
  const uint32_t legacy = legacyFits ? static_cast<uint32_t>(count_) : 0;
  las::writeU32(h + hdr::kLegacyPointCount, legacy);
  las::writeU32(h + hdr::kLegacyPointsByReturn, legacy);
  for (int axis = 0; axis < 3; ++axis) {
    const double scale = options_.scale[axis];
    const double offsetValue = options_.offset[axis];
    las::writeF64(h + hdr::kScaleFactors + 8 * axis, scale);
    las::writeF64(h + hdr::kOffsets + 8 * axis, offsetValue);
    // The maximum comes before the minimum on each axis, 16 bytes per axis. Raw integers are
    // scaled back, so a file with no points gets the offset as both bounds.
    las::writeF64(h + hdr::kBounds + 16 * axis, max_[axis] * scale + offsetValue);
    las::writeF64(h + hdr::kBounds + 16 * axis + 8, min_[axis] * scale + offsetValue);
  }
  if (minor >= 4) {
    // In the constructor's pass evlrStart_ is still 0; the real value appears in finish()'s
    // rewrite.
    las::writeU64(h + hdr::kFirstEvlrStart, options_.evlrs.empty() ? 0 : evlrStart_);
    las::writeU32(h + hdr::kNumberOfEvlrs, static_cast<uint32_t>(options_.evlrs.size()));
    las::writeU64(h + hdr::kPointCount, count_);
    las::writeU64(h + hdr::kPointsByReturn, count_);
  }
  writeBytes(h, headerSize);
  for (const SampleVlr& v : vlrs) {
    uint8_t head[las::vlr::kHeaderSize];
    encodeVlrHeader(head, v);
    writeBytes(head, sizeof head);
    writeBytes(v.payload.data(), v.payload.size());
  }
  writeBytes(options_.userBytes.data(), options_.userBytes.size());
}

void LasSampleWriter::encodeRecord(const SamplePoint& p, uint8_t* r) const {
  namespace rec = las::rec;
  const uint8_t format = options_.pointFormat;
  // Zeroing first leaves every field not set below at 0, extra bytes included until they are
  // filled.
  std::memset(r, 0, recordLength_);
  las::writeI32(r + rec::kX, p.X);
  las::writeI32(r + rec::kY, p.Y);
  las::writeI32(r + rec::kZ, p.Z);
  las::writeU16(r + rec::kIntensity, p.intensity);
  // Formats 6 and above keep classification two bytes after the return bits, older formats one
  // byte after.
  if (format >= 6) {
    r[rec::kReturnBits] = kExtendedSingleReturn;
    r[rec::kReturnBits + 2] = kUnclassified;
  } else {
    r[rec::kLegacyReturnBits] = kLegacySingleReturn;
    r[rec::kLegacyReturnBits + 1] = kUnclassified;
  }
  // GPS time is the point's index, since count_ is raised only after encoding; the first point
  // gets 0.0.
  if (rec::hasGpsTime(format)) las::writeF64(r + rec::gpsTimeOffset(format), static_cast<double>(count_));
  if (const uint32_t rgb = rec::rgbOffset(format); rgb != 0)
    for (int c = 0; c < 3; ++c) las::writeU16(r + rgb + 2 * c, p.rgb[c]);
  uint8_t* extra = r + rec::kLength[format];
  // For example, index 2 and byte j = 1 give 2*7 + 13 + 1 = 28.
  for (uint16_t j = 0; j < options_.extraBytes; ++j) extra[j] = extraBytePattern(count_, j);
}

void LasSampleWriter::growBounds(const SamplePoint& p) {
  const int32_t xyz[3] = {p.X, p.Y, p.Z};
  for (int axis = 0; axis < 3; ++axis) {
    // The first point seeds both extremes, so this must run before count_ is incremented.
    if (count_ == 0 || xyz[axis] < min_[axis]) min_[axis] = xyz[axis];
    if (count_ == 0 || xyz[axis] > max_[axis]) max_[axis] = xyz[axis];
  }
}

void LasSampleWriter::add(const SamplePoint& point) {
  if (finished_) fail("point added after the file was finished");
  // Flushes when the free tail cannot hold one more record.
  if (buffer_.size() - used_ < recordLength_) flush();
  if (buffer_.size() < recordLength_) buffer_.resize(recordLength_);
  encodeRecord(point, buffer_.data() + used_);
  used_ += recordLength_;
  growBounds(point);
  ++count_;
}

void LasSampleWriter::flush() {
  writeBytes(buffer_.data(), used_);
  used_ = 0;
}

// Must follow flush(): ftell then gives the byte just after the last record, which the header
// rewrite stores as the EVLR start. EVLR headers hold a 64-bit payload length.
void LasSampleWriter::writeEvlrs() {
  if (options_.evlrs.empty()) return;
  evlrStart_ = static_cast<uint64_t>(std::ftell(file_.get()));
  for (const SampleVlr& v : options_.evlrs) {
    uint8_t head[las::evlr::kHeaderSize] = {};
    putText(head + las::evlr::kUserId, v.userId, las::vlr::kUserIdLength);
    las::writeU16(head + las::evlr::kRecordId, v.recordId);
    las::writeU64(head + las::evlr::kPayloadLength, v.payload.size());
    putText(head + las::evlr::kDescription, v.description, las::vlr::kDescriptionLength);
    writeBytes(head, sizeof head);
    writeBytes(v.payload.data(), v.payload.size());
  }
}

void LasSampleWriter::finish() {
  if (finished_) return;
  // Set before any step that can throw, so a failed finish is neither retried by the destructor
  // nor followed by more add() calls.
  finished_ = true;
  flush();
  writeEvlrs();
  // Returns to offset 0 so the header and VLRs overwrite the placeholder written by the
  // constructor.
  if (std::fseek(file_.get(), 0, SEEK_SET) != 0) fail("cannot seek back to the header");
  writeHeaderAndVlrs();
  // release() hands the FILE to fclose, so the deleter does not close it a second time.
  if (std::fclose(file_.release()) != 0) fail(std::string("cannot close file (") + std::strerror(errno) + ")");
}

void writeLasSample(const std::string& path, const LasSampleOptions& options,
                    const std::vector<SamplePoint>& points) {
  // If add() throws, the writer's destructor still tries to finish the partial file while the
  // exception propagates.
  LasSampleWriter writer(path, options);
  for (const SamplePoint& p : points) writer.add(p);
  writer.finish();
}

void writeLasSample(const std::string& path, const LasSampleOptions& options, uint64_t count,
                    const PointGenerator& generate) {
  LasSampleWriter writer(path, options);
  for (uint64_t i = 0; i < count; ++i) writer.add(generate(i));
  writer.finish();
}

}  // namespace vxsample
