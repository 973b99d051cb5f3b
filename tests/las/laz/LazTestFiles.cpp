/*
 * Test-side helpers around the LAZ decoder. Files are read whole into bytes or written under the
 * build folder. parseHeader takes from those bytes the layout fields and the LASzip record that
 * LazPointReader's constructor needs. decodeFile and decodeFileByRuns build a reader from that
 * parse, drain it with next() or nextRun() until it yields nothing, then read error(), so the
 * result holds both the records delivered and the message. readDump and fieldsOf give the same
 * fields from a text dump and from a raw record, so the two can be compared.
 */
#include "LazTestFiles.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace laztest {

namespace {

// Little-endian reads through at(), so a header shorter than a field throws std::out_of_range
// instead of reading past the end; u32 and u64 join two halves.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(u16(b, at)) | (static_cast<uint32_t>(u16(b, at + 2)) << 16);
}
uint64_t u64(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint64_t>(u32(b, at)) | (static_cast<uint64_t>(u32(b, at + 4)) << 32);
}
// Raw-pointer readers with no bounds check: the caller must pass a whole record.
int32_t i32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
uint16_t u16p(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Fixed LAS header fields; the 64-bit point count exists only in headers of at least
// kExtendedHeaderSize bytes.
constexpr size_t kHeaderSizeOffset = 94;
constexpr size_t kPointDataOffset = 96;
constexpr size_t kVlrCountOffset = 100;
constexpr size_t kPointFormatOffset = 104;
constexpr size_t kRecordLengthOffset = 105;
constexpr size_t kPointCount64Offset = 247;
constexpr size_t kExtendedHeaderSize = 375;
// Each VLR header is 54 bytes: a 16-byte user id at +2, the record id at +18 and the payload
// length at +20.
constexpr size_t kVlrHeaderSize = 54;
constexpr uint16_t kLaszipRecordId = 22204;

// Byte offset of red in a record; 0 means the format has no colour, and fieldsOf then leaves the
// colour fields at 0. Format 2 has colour right after the 20-byte base, while 3 and 5 put 8 bytes
// first, giving 28.
size_t rgbOffset(uint8_t format) {
  switch (format) {
    case 2: return 20;
    case 3:
    case 5: return 28;
    case 7:
    case 8:
    case 10: return 30;
    default: return 0;
  }
}

}  // namespace

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  // Binary mode with istreambuf_iterator keeps every byte, zero and newline bytes included.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = std::string(VX_BINARY_DIR) + "/laz_test_" + name;
  // trunc replaces any earlier file of the same name; the stream state is checked only after the
  // write, which catches both a failed open and a failed write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

LasFile parseHeader(const std::vector<uint8_t>& bytes) {
  LasFile f;
  const uint16_t headerSize = u16(bytes, kHeaderSizeOffset);
  f.layout.pointDataOffset = u32(bytes, kPointDataOffset);
  // Only the low six bits name the format; the two high bits are masked off.
  f.layout.pointFormat = bytes.at(kPointFormatOffset) & 0x3F;
  f.layout.recordLength = u16(bytes, kRecordLengthOffset);
  f.layout.pointCount = u32(bytes, kLegacyPointCountOffset);
  // The 64-bit count replaces the legacy one only when the header is large enough and the 64-bit
  // count is nonzero.
  if (headerSize >= kExtendedHeaderSize && u64(bytes, kPointCount64Offset) != 0) {
    f.layout.pointCount = u64(bytes, kPointCount64Offset);
  }
  size_t at = headerSize;
  const uint32_t vlrs = u32(bytes, kVlrCountOffset);
  // Walks the VLRs from the end of the header and stops at the declared count or when another
  // 54-byte VLR header would not fit.
  for (uint32_t i = 0; i < vlrs && at + kVlrHeaderSize <= bytes.size(); ++i) {
    // strnlen stops at 16 bytes, since a user id filling all 16 has no terminator.
    const std::string user(reinterpret_cast<const char*>(&bytes[at + 2]), strnlen(reinterpret_cast<const char*>(&bytes[at + 2]), 16));
    const uint16_t id = u16(bytes, at + 18);
    const uint16_t length = u16(bytes, at + 20);
    if (user == "laszip encoded" && id == kLaszipRecordId) {
      f.hasLaszip = true;
      f.laszipPayloadOffset = at + kVlrHeaderSize;
      // A bad LASzip record throws LazError here, which the broken fixture tests rely on; if no
      // record matches, hasLaszip stays false and info keeps its default.
      f.info = laz::parseLaszipRecord(&bytes.at(f.laszipPayloadOffset), length);
    }
    at += kVlrHeaderSize + length;
  }
  return f;
}

std::vector<DumpPoint> readDump(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  std::getline(in, line);  // column names
  std::vector<DumpPoint> points;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    DumpPoint p;
    double scaled = 0;
    // The three scaled coordinates go into one throwaway value; the raw x, y and z come last on
    // the line.
    s >> p.index >> scaled >> scaled >> scaled >> p.intensity >> p.red >> p.green >> p.blue >> p.x >> p.y >> p.z;
    if (!s) throw std::runtime_error("bad dump line in " + path + ": " + line);
    points.push_back(p);
  }
  return points;
}

DumpPoint fieldsOf(const uint8_t* record, uint8_t pointFormat, uint64_t index) {
  DumpPoint p;
  p.index = index;
  p.x = i32(record);
  p.y = i32(record + 4);
  p.z = i32(record + 8);
  p.intensity = u16p(record + 12);
  const size_t rgb = rgbOffset(pointFormat);
  if (rgb != 0) {
    p.red = u16p(record + rgb);
    p.green = u16p(record + rgb + 2);
    p.blue = u16p(record + rgb + 4);
  }
  return p;
}

Decoded decodeFile(const std::string& path, unsigned threads) {
  const LasFile f = parseHeader(readFile(path));
  laz::LazPointReader reader(path, f.info, f.layout, threads);
  Decoded d;
  while (const uint8_t* r = reader.next()) {
    d.records.insert(d.records.end(), r, r + f.layout.recordLength);
    ++d.count;
  }
  // error() is read only after next() has returned null, once the last record has been delivered.
  d.error = reader.error();
  return d;
}

Decoded decodeFileByRuns(const std::string& path, unsigned threads) {
  const LasFile f = parseHeader(readFile(path));
  laz::LazPointReader reader(path, f.info, f.layout, threads);
  Decoded d;
  const uint8_t* first = nullptr;
  // nextRun points first at a run of n back-to-back records, and a return of 0 ends the loop.
  for (size_t n = reader.nextRun(first); n > 0; n = reader.nextRun(first)) {
    d.records.insert(d.records.end(), first, first + n * f.layout.recordLength);
    d.count += n;
  }
  d.error = reader.error();
  return d;
}

}  // namespace laztest
