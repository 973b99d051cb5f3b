/*
 * Converts point records to and from a fixed 40-byte little-endian layout, moves them through
 * streams, and makes, opens and deletes the temporary files that hold them. The fixed-width
 * helpers store the least significant byte first, and memcpy turns doubles and floats into bit
 * patterns, so the bytes on disk do not depend on the host's byte order. The single-record and
 * many-record functions share encodeWorkPoint and decodeWorkPoint. Decoding also sends each
 * coordinate through odrcsSanitizeCoordinate, so reading a record can change it while writing
 * never does.
 */
#include "WorkPoint.h"

#include <cstring>

#include "FileSystem.h"
#include "OdError.h"
#include "RxKit.h"
#include "SystemServices.h"
#include "TempFileRegistry.h"

namespace {

// x, y and z take offsets 0, 8 and 16 as raw binary64 bits.
constexpr std::size_t kCoordinatesSize = 24;
constexpr std::size_t kAttributesSize = 12;  // normalIndex, spare, color, intensity
constexpr std::size_t kReservedSize = 4;
// If one part's size changes and the total does not, the build fails here instead of silently
// shifting every later offset.
static_assert(kCoordinatesSize + kAttributesSize + kReservedSize == kRcsWorkPointSize,
              "the record's parts add up to its size");

// Unrolled so that the compiler can merge the byte moves into single loads and stores.
void putUInt32(OdUInt8* out, OdUInt32 value) {
  // Least significant byte first, so 0x11223344 is stored as 44 33 22 11.
  out[0] = static_cast<OdUInt8>(value);
  out[1] = static_cast<OdUInt8>(value >> 8);
  out[2] = static_cast<OdUInt8>(value >> 16);
  out[3] = static_cast<OdUInt8>(value >> 24);
}

// The low word goes first, which keeps the whole 8 bytes little-endian.
void putUInt64(OdUInt8* out, OdUInt64 value) {
  putUInt32(out, static_cast<OdUInt32>(value));
  putUInt32(out + 4, static_cast<OdUInt32>(value >> 32));
}

void putUInt16(OdUInt8* out, OdUInt16 value) {
  out[0] = static_cast<OdUInt8>(value);
  out[1] = static_cast<OdUInt8>(value >> 8);
}

OdUInt32 getUInt32(const OdUInt8* in) {
  return static_cast<OdUInt32>(in[0]) | static_cast<OdUInt32>(in[1]) << 8 |
         static_cast<OdUInt32>(in[2]) << 16 | static_cast<OdUInt32>(in[3]) << 24;
}

OdUInt64 getUInt64(const OdUInt8* in) {
  return static_cast<OdUInt64>(getUInt32(in)) | static_cast<OdUInt64>(getUInt32(in + 4)) << 32;
}

// Both bytes are promoted to int before the shift and OR, so the result is at most 0xFFFF and the
// cast loses nothing.
OdUInt16 getUInt16(const OdUInt8* in) { return static_cast<OdUInt16>(in[0] | in[1] << 8); }

// memcpy copies the bits of the double exactly, with no conversion, which the encoders need to
// store the value bit for bit.
OdUInt64 bitsOf(double value) {
  OdUInt64 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double doubleOf(OdUInt64 bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// This float overload is picked for intensity, which gets 4 bytes, not 8.
OdUInt32 bitsOf(float value) {
  OdUInt32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float floatOf(OdUInt32 bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// The exponent field is bits 52 to 62. A field of 0 covers +0.0, -0.0 and subnormals, and 2047
// covers infinities and NaN. All of these become +0.0, so -0.0 and 1e-310 both read back as +0.0.
double odrcsSanitizeCoordinate(double value) {
  const OdUInt64 exponent = (bitsOf(value) >> 52) & 0x7FF;
  return (exponent == 0 || exponent == 0x7FF) ? 0.0 : value;
}

namespace {

// 256 records of 40 bytes make a 10240-byte buffer on the stack of each block read or write.
constexpr std::size_t kBlockRecords = 256;

// Offsets: coordinates 0 to 23, normalIndex 24, spare 26, color 28, intensity 32, reserved 36 to
// 39.
void encodeWorkPoint(const OdRcsWorkPoint& point, OdUInt8* out) {
  putUInt64(out, bitsOf(point.x));
  putUInt64(out + 8, bitsOf(point.y));
  putUInt64(out + 16, bitsOf(point.z));
  OdUInt8* const attributes = out + kCoordinatesSize;
  // The cast to unsigned keeps the bit pattern, and decode casts it back, so a negative index such
  // as -1 survives the round trip.
  putUInt16(attributes, static_cast<OdUInt16>(point.normalIndex));
  putUInt16(attributes + 2, static_cast<OdUInt16>(point.spare));
  putUInt32(attributes + 4, point.color);
  putUInt32(attributes + 8, bitsOf(point.intensity));
  std::memcpy(attributes + kAttributesSize, point.reserved, kReservedSize);
}

void decodeWorkPoint(const OdUInt8* in, OdRcsWorkPoint& point) {
  // Only the read side sanitizes. A value written unchanged can come back as +0.0.
  point.x = odrcsSanitizeCoordinate(doubleOf(getUInt64(in)));
  point.y = odrcsSanitizeCoordinate(doubleOf(getUInt64(in + 8)));
  point.z = odrcsSanitizeCoordinate(doubleOf(getUInt64(in + 16)));
  const OdUInt8* const attributes = in + kCoordinatesSize;
  point.normalIndex = static_cast<OdInt16>(getUInt16(attributes));
  point.spare = static_cast<OdInt16>(getUInt16(attributes + 2));
  point.color = getUInt32(attributes + 4);
  point.intensity = floatOf(getUInt32(attributes + 8));
  std::memcpy(point.reserved, attributes + kAttributesSize, kReservedSize);
}

}  // namespace

void odrcsWriteWorkPoint(const OdRcsWorkPoint& point, OdStreamBuf& stream) {
  OdUInt8 bytes[kRcsWorkPointSize];
  encodeWorkPoint(point, bytes);
  stream.putBytes(bytes, sizeof bytes);
}

void odrcsReadWorkPoint(OdRcsWorkPoint& point, OdStreamBuf& stream) {
  OdUInt8 bytes[kRcsWorkPointSize];
  stream.getBytes(bytes, sizeof bytes);
  decodeWorkPoint(bytes, point);
}

// Records go out block by block: a count of 600 makes writes of 256, 256 and 88 records. A count
// of 0 writes nothing.
void odrcsWriteWorkPoints(const OdRcsWorkPoint* points, std::size_t count, OdStreamBuf& stream) {
  OdUInt8 block[kBlockRecords * kRcsWorkPointSize];
  while (count > 0) {
    const std::size_t records = count < kBlockRecords ? count : kBlockRecords;
    for (std::size_t i = 0; i < records; ++i) encodeWorkPoint(points[i], block + i * kRcsWorkPointSize);
    stream.putBytes(block, records * kRcsWorkPointSize);
    points += records;
    count -= records;
  }
}

// Reads the bytes of a whole block and only then decodes them, so a short stream stops at the
// getBytes of that block.
void odrcsReadWorkPoints(OdRcsWorkPoint* points, std::size_t count, OdStreamBuf& stream) {
  OdUInt8 block[kBlockRecords * kRcsWorkPointSize];
  while (count > 0) {
    const std::size_t records = count < kBlockRecords ? count : kBlockRecords;
    stream.getBytes(block, records * kRcsWorkPointSize);
    for (std::size_t i = 0; i < records; ++i) decodeWorkPoint(block + i * kRcsWorkPointSize, points[i]);
    points += records;
    count -= records;
  }
}

// No stream is used; the caller's buffer must hold count * 40 bytes.
void odrcsEncodeWorkPoints(const OdRcsWorkPoint* points, std::size_t count, OdUInt8* bytes) {
  for (std::size_t i = 0; i < count; ++i) encodeWorkPoint(points[i], bytes + i * kRcsWorkPointSize);
}

void odrcsDecodeWorkPoints(const OdUInt8* bytes, std::size_t count, OdRcsWorkPoint* points) {
  for (std::size_t i = 0; i < count; ++i) decodeWorkPoint(bytes + i * kRcsWorkPointSize, points[i]);
}

OdString odrcsNewTempFileName() {
  OdRxSystemServices* const services = odrxSystemServices();
  const OdString folder = services->getTempPath();
  // An empty folder would put the files in the current folder, the user's, not the system's.
  if (folder.isEmpty()) throw odTemporaryFolderMissing();
  OdString name = folder + services->createGuidString();
  // The name is entered in the run's list of temporary files before any file is made under it.
  odTempFileNamed(name);
  return name;
}

OdStreamBufPtr odrcsOpenForReading(const OdString& path) {
  // kOpenExisting makes a missing file an error; it is never created here.
  return odrxSystemServices()->createFile(path, kFileRead, kShareReadWrite, kOpenExisting);
}

// The same byte order as putUInt32, so the count reads back with odrcsReadRecordCount.
void odrcsWriteRecordCount(OdStreamBuf& stream, OdUInt32 count) {
  const OdUInt8 bytes[4] = {static_cast<OdUInt8>(count), static_cast<OdUInt8>(count >> 8),
                            static_cast<OdUInt8>(count >> 16), static_cast<OdUInt8>(count >> 24)};
  stream.putBytes(bytes, sizeof bytes);
}

OdUInt32 odrcsReadRecordCount(OdStreamBuf& stream) {
  OdUInt8 bytes[4];
  stream.getBytes(bytes, sizeof bytes);
  return static_cast<OdUInt32>(bytes[0]) | static_cast<OdUInt32>(bytes[1]) << 8 |
         static_cast<OdUInt32>(bytes[2]) << 16 | static_cast<OdUInt32>(bytes[3]) << 24;
}

OdStreamBufPtr odrcsOpenForDeletion(const OdString& path) {
  // With kShareNone and delete-on-close, the file goes away once the returned stream is released.
  return odrxSystemServices()->createFile(path, kFileDeleteOnClose, kShareNone, kOpenExisting);
}

// The stream is released as soon as it opens, which closes the file and so deletes it.
void odrcsDeleteTempFile(const OdString& path) { odrcsOpenForDeletion(path).release(); }
