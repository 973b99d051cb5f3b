/*
 * Builds a larger LAZ file from a small chunked one. The whole source is loaded into memory, its
 * LASzip record located and its chunk table decoded. writeCopies then writes the header with
 * scaled counts, the source's compressed chunk bytes as many times as asked, and a newly coded
 * chunk table. The chunks are never recompressed, so spreading the copies apart only rewrites the
 * raw X and Y at each chunk's start. readLazFileLayout reads just the header and VLRs, to open a
 * file without loading its points.
 */
#include "LazGenerator.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ArithmeticEncoder.h"
#include "IntegerCompressor.h"
#include "LazPointReader.h"

namespace lazgen {

namespace {

// These are byte offsets into the LAS public header; the EVLR fields, the 64-bit counts and the
// 64-bit by-return counts are touched only when the header is at least kExtendedHeaderSize bytes
// long.
constexpr size_t kHeaderSizeOffset = 94;
constexpr size_t kPointDataOffsetOffset = 96;
constexpr size_t kVlrCountOffset = 100;
constexpr size_t kPointFormatOffset = 104;
constexpr size_t kRecordLengthOffset = 105;
constexpr size_t kLegacyCountOffset = 107;
constexpr size_t kLegacyByReturnOffset = 111;
constexpr size_t kLegacyReturns = 5;
constexpr size_t kFirstEvlrOffset = 235;
constexpr size_t kEvlrCountOffset = 243;
constexpr size_t kPointCount64Offset = 247;
constexpr size_t kByReturn64Offset = 255;
constexpr size_t kReturns64 = 15;
constexpr size_t kExtendedHeaderSize = 375;
constexpr size_t kMinimumHeaderSize = 227;
constexpr size_t kVlrHeaderSize = 54;
constexpr uint16_t kLaszipRecordId = 22204;
constexpr size_t kLaszipChunkSizeOffset = 12;
constexpr uint8_t kFirstExtendedFormat = 6;
constexpr size_t kScaleXOffset = 131;
constexpr size_t kMaxXOffset = 179;
constexpr size_t kMinXOffset = 187;
constexpr uint32_t kCountContext = 0;
constexpr uint32_t kBytesContext = 1;

// A bit mixer that turns a copy-and-axis index into a widely spread 64-bit value. It is a pure
// function, so the shifts differ from copy to copy but are the same on every run.
uint64_t mixBits(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Reads n bytes starting at at as a little-endian unsigned value, building it from the highest
// byte down. It throws rather than reading past the end.
uint64_t get(const std::vector<uint8_t>& b, size_t at, size_t n) {
  if (at + n > b.size()) throw std::runtime_error("file too short for its header");
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | b[at + i];
  return v;
}

// Reinterprets 8 little-endian header bytes as a double, the form in which scales, offsets and
// bounds are stored.
double getDouble(const std::vector<uint8_t>& b, size_t at) {
  const uint64_t bits = get(b, at, 8);
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Writes the low n bytes of v in little-endian order. No bound is checked, so the caller must make
// sure b already holds those bytes.
void put(std::vector<uint8_t>& b, size_t at, size_t n, uint64_t v) {
  for (size_t i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Multiplies a stored count by copies in place. It writes 0 instead when zero is requested or the
// product would not fit in n bytes; for example, a 4-byte count of 3 billion times 2 exceeds
// UINT32_MAX and becomes 0.
void scaleCount(std::vector<uint8_t>& b, size_t at, size_t n, uint64_t copies, bool zero) {
  const uint64_t limit = n == 4 ? UINT32_MAX : UINT64_MAX;
  const uint64_t v = get(b, at, n);
  put(b, at, n, zero || (v != 0 && copies > limit / v) ? 0 : v * copies);
}

std::vector<uint8_t> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The layout, and where the LASzip record's chunk size lies in the file.
LazFileLayout parseLayout(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t& chunkSizeOffset) {
  LazFileLayout f;
  const auto headerSize = static_cast<uint16_t>(get(bytes, kHeaderSizeOffset, 2));
  if (headerSize < kMinimumHeaderSize) throw std::runtime_error(path + ": header too short");
  f.layout.pointDataOffset = get(bytes, kPointDataOffsetOffset, 4);
  // Only the low six bits are kept as the point format.
  f.layout.pointFormat = bytes[kPointFormatOffset] & 0x3F;
  f.layout.recordLength = static_cast<uint16_t>(get(bytes, kRecordLengthOffset, 2));
  f.layout.pointCount = get(bytes, kLegacyCountOffset, 4);
  // A non-zero 64-bit count in a long enough header takes precedence over the 32-bit legacy count.
  if (headerSize >= kExtendedHeaderSize && get(bytes, kPointCount64Offset, 8) != 0) {
    f.layout.pointCount = get(bytes, kPointCount64Offset, 8);
  }
  bool found = false;
  size_t at = headerSize;
  const uint64_t vlrs = get(bytes, kVlrCountOffset, 4);
  // The VLRs lie back to back from the header's end. The walk stops at the header's VLR count, or
  // earlier when a VLR header would run into the point data. Each VLR header holds the user id at
  // +2, the record id at +18 and the payload length at +20.
  for (uint64_t i = 0; i < vlrs && at + kVlrHeaderSize <= f.layout.pointDataOffset; ++i) {
    const char* user = reinterpret_cast<const char*>(&bytes[at + 2]);
    const auto id = static_cast<uint16_t>(get(bytes, at + 18, 2));
    const auto length = static_cast<uint16_t>(get(bytes, at + 20, 2));
    if (strncmp(user, "laszip encoded", 16) == 0 && id == kLaszipRecordId) {
      f.info = laz::parseLaszipRecord(&bytes.at(at + kVlrHeaderSize), length);
      // The chunk size sits 12 bytes into the LASzip payload. Its file offset is kept so that
      // headerFor can overwrite it; if several records match, the last one wins.
      chunkSizeOffset = at + kVlrHeaderSize + kLaszipChunkSizeOffset;
      found = true;
    }
    at += kVlrHeaderSize + length;
  }
  if (!found) throw std::runtime_error(path + ": no LASzip record");
  return f;
}

}  // namespace

LazFileLayout readLazFileLayout(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  // Header and VLRs only: everything before the point data.
  std::vector<uint8_t> head(kPointDataOffsetOffset + 4);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(get(head, kPointDataOffsetOffset, 4));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  if (!in) throw std::runtime_error(path + ": the file ends before its point data");
  uint64_t chunkSizeOffset = 0;
  return parseLayout(path, head, chunkSizeOffset);
}

LazGenerator::LazGenerator(const std::string& sourcePath)
    : sourcePath_(sourcePath), bytes_(readWholeFile(sourcePath)) {
  layout_ = parseLayout(sourcePath, bytes_, chunkSizeOffset_);
  const laz::LaszipInfo& info = layout_.info;
  headerSize_ = static_cast<uint16_t>(get(bytes_, kHeaderSizeOffset, 2));
  pointDataOffset_ = layout_.layout.pointDataOffset;
  pointFormat_ = layout_.layout.pointFormat;
  pointCount_ = layout_.layout.pointCount;
  // Compressors below 2 write no chunk table, so there would be no chunk boundaries to copy along.
  if (info.compressor < 2) throw std::runtime_error(sourcePath + ": compressor without a chunk table");
  const laz::ChunkTable table =
      laz::readChunkTable(bytes_.data(), bytes_.size(), pointDataOffset_, info.chunkSize, pointCount_);
  // The table must cover exactly the header's point count. A partial or empty table would produce
  // copies whose counts disagree with their header.
  if (!table.problem.empty() || table.pointsCovered != pointCount_ || table.chunks.empty()) {
    throw std::runtime_error(sourcePath + ": no usable chunk table (" + table.problem + ")");
  }
  chunks_ = table.chunks;
}

uint64_t LazGenerator::copiesFor(uint64_t minPoints) const {
  // The result is rounded up: wanting 250 points from a 100-point source gives (250 + 99) / 100 =
  // 3 copies. An empty source gives 0.
  return pointCount_ == 0 ? 0 : (minPoints + pointCount_ - 1) / pointCount_;
}

GeneratedLaz LazGenerator::write(const std::string& outPath, uint64_t copies, ChunkSizing sizing) const {
  return writeCopies(outPath, copies, sizing, false);
}

GeneratedLaz LazGenerator::writeSpread(const std::string& outPath, uint64_t copies) const {
  return writeCopies(outPath, copies, ChunkSizing::Automatic, true);
}

GeneratedLaz LazGenerator::writeCopies(const std::string& outPath, uint64_t copies, ChunkSizing sizing,
                                       bool spread) const {
  bool uniform = true;
  for (const auto& c : chunks_) uniform = uniform && c.count == chunks_.front().count;
  // A fixed chunk size can be declared only when every source chunk holds the same number of
  // points; otherwise the table must store each chunk's count.
  const bool variable = sizing == ChunkSizing::Variable || !uniform;
  GeneratedLaz result;
  result.chunkSize = variable ? laz::ChunkTable::kVariableChunkSize : static_cast<uint32_t>(chunks_.front().count);
  result.pointCount = pointCount_ * copies;
  result.chunkCount = chunks_.size() * copies;
  result.pointDataOffset = pointDataOffset_;

  const uint64_t chunksBegin = chunks_.front().start;
  // The chunks are copied as one contiguous range, from the first chunk's start to the last
  // chunk's end, and the new table follows the last copy. For example, 1000 bytes of chunks
  // starting at offset 800, written 3 times, put the table at 3800.
  const uint64_t chunksBytes = chunks_.back().start + chunks_.back().bytes - chunksBegin;
  result.chunkTablePosition = chunksBegin + chunksBytes * copies;

  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + outPath);
  std::vector<uint8_t> head = headerFor(copies, result.chunkSize);
  // The chunk table pointer that follows the header and VLRs is set to the new table's position.
  put(head, pointDataOffset_, laz::ChunkTable::kPointerSize, result.chunkTablePosition);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // Every chunk starts with its first point's raw record, X and Y first; the rest of the chunk
  // is coded relative to it, so shifting those two moves the whole chunk.
  std::vector<uint8_t> copy(bytes_.begin() + static_cast<std::ptrdiff_t>(chunksBegin),
                            bytes_.begin() + static_cast<std::ptrdiff_t>(chunksBegin + chunksBytes));
  // These are the X and Y extents in raw units. Y's max and min lie 16 bytes after X's, and Y's
  // scale lies 8 bytes after X's.
  const int64_t extent[2] = {rawExtent(kMaxXOffset, kMinXOffset, kScaleXOffset),
                             rawExtent(kMaxXOffset + 16, kMinXOffset + 16, kScaleXOffset + 8)};
  for (uint64_t i = 0; i < copies; ++i) {
    // The first copy keeps the source's coordinates. Each later copy gets one shift per axis, in
    // 0..extent-1, applied to every chunk of that copy.
    if (spread && i > 0) {
      for (size_t axis = 0; axis < 2; ++axis) {
        const auto shift = static_cast<int64_t>(mixBits(i * 2 + axis) % static_cast<uint64_t>(extent[axis]));
        for (const auto& c : chunks_) {
          // The first point's coordinate is read from the source bytes, not from the buffer, so
          // shifts from earlier copies never add up.
          const auto first = static_cast<int64_t>(static_cast<int32_t>(get(bytes_, c.start + 4 * axis, 4)));
          put(copy, c.start - chunksBegin + 4 * axis, 4, static_cast<uint32_t>(first + shift));
        }
      }
    }
    out.write(reinterpret_cast<const char*>(copy.data()), static_cast<std::streamsize>(chunksBytes));
  }
  const std::vector<uint8_t> table = encodeTable(copies, variable);
  out.write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + outPath);
  return result;
}

// The source's extent along one axis in raw coordinate units, from its header, at least 1.
int64_t LazGenerator::rawExtent(size_t maxAt, size_t minAt, size_t scaleAt) const {
  // For example, max 110.0, min 100.0 and scale 0.001 give 10000 raw units, returned as 10001. A
  // zero or inverted extent returns 1, which keeps the caller's modulo defined.
  const double extent = (getDouble(bytes_, maxAt) - getDouble(bytes_, minAt)) / getDouble(bytes_, scaleAt);
  return extent >= 1 ? static_cast<int64_t>(extent) + 1 : 1;
}

// Header, VLRs and the chunk table pointer, with counts scaled and no EVLRs.
std::vector<uint8_t> LazGenerator::headerFor(uint64_t copies, uint32_t chunkSize) const {
  // The header starts as the source's bytes up to and including the chunk table pointer, so every
  // VLR, the LASzip record among them, carries over.
  std::vector<uint8_t> head(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(pointDataOffset_) +
                                                laz::ChunkTable::kPointerSize);
  const bool extended = pointFormat_ >= kFirstExtendedFormat;
  const uint64_t total = pointCount_ * copies;
  // Extended point formats, and totals too big for 32 bits, get 0 in the legacy count and legacy
  // by-return fields.
  put(head, kLegacyCountOffset, 4, extended || total > UINT32_MAX ? 0 : total);
  for (size_t r = 0; r < kLegacyReturns; ++r) {
    scaleCount(head, kLegacyByReturnOffset + 4 * r, 4, copies, extended || total > UINT32_MAX);
  }
  if (headerSize_ >= kExtendedHeaderSize) {
    // EVLRs are not copied, so the first-EVLR offset and the EVLR count are cleared.
    put(head, kFirstEvlrOffset, 8, 0);
    put(head, kEvlrCountOffset, 4, 0);
    put(head, kPointCount64Offset, 8, total);
    for (size_t r = 0; r < kReturns64; ++r) scaleCount(head, kByReturn64Offset + 8 * r, 8, copies, false);
  }
  // The LASzip record's chunk size is overwritten with either the fixed point count or the
  // variable marker.
  put(head, chunkSizeOffset_, 4, chunkSize);
  return head;
}

std::vector<uint8_t> LazGenerator::encodeTable(uint64_t copies, bool variable) const {
  // The table header holds the table version and the chunk count, and the arithmetic-coded entries
  // follow it.
  std::vector<uint8_t> table(laz::ChunkTable::kHeaderSize);
  const uint64_t chunkCount = chunks_.size() * copies;
  if (chunkCount > UINT32_MAX) throw std::runtime_error("too many chunks for one chunk table");
  put(table, 0, 4, laz::ChunkTable::kVersion);
  put(table, 4, 4, chunkCount);
  ArithmeticEncoder enc;
  // Each entry is coded as a corrector to the previous entry of the same kind: point counts in
  // context 0 and byte sizes in context 1. The predictions run on across copies, so the result
  // reads as one long table.
  IntegerCompressor values(32, 2);
  int32_t lastCount = 0;
  int32_t lastBytes = 0;
  for (uint64_t i = 0; i < copies; ++i) {
    for (const auto& c : chunks_) {
      if (variable) {
        values.compress(enc, lastCount, static_cast<int32_t>(c.count), kCountContext);
        lastCount = static_cast<int32_t>(c.count);
      }
      values.compress(enc, lastBytes, static_cast<int32_t>(c.bytes), kBytesContext);
      lastBytes = static_cast<int32_t>(c.bytes);
    }
  }
  const std::vector<uint8_t> coded = enc.finish();
  table.insert(table.end(), coded.begin(), coded.end());
  return table;
}

}  // namespace lazgen
