#include "WorkPoint.h"

#include <cstring>

#include "RxKit.h"
#include "SystemServices.h"

namespace {

constexpr std::size_t kCoordinatesSize = 24;
constexpr std::size_t kAttributesSize = 12;  // normalIndex, spare, color, intensity
constexpr std::size_t kReservedSize = 4;
static_assert(kCoordinatesSize + kAttributesSize + kReservedSize == kRcsWorkPointSize,
              "the record's parts add up to its size");

void putUInt64(OdUInt8* out, OdUInt64 value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<OdUInt8>(value >> (8 * i));
}

void putUInt32(OdUInt8* out, OdUInt32 value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<OdUInt8>(value >> (8 * i));
}

void putUInt16(OdUInt8* out, OdUInt16 value) {
  out[0] = static_cast<OdUInt8>(value);
  out[1] = static_cast<OdUInt8>(value >> 8);
}

OdUInt64 getUInt64(const OdUInt8* in) {
  OdUInt64 value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

OdUInt32 getUInt32(const OdUInt8* in) {
  return static_cast<OdUInt32>(in[0]) | static_cast<OdUInt32>(in[1]) << 8 |
         static_cast<OdUInt32>(in[2]) << 16 | static_cast<OdUInt32>(in[3]) << 24;
}

OdUInt16 getUInt16(const OdUInt8* in) { return static_cast<OdUInt16>(in[0] | in[1] << 8); }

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

double odrcsSanitizeCoordinate(double value) {
  const OdUInt64 exponent = (bitsOf(value) >> 52) & 0x7FF;
  return (exponent == 0 || exponent == 0x7FF) ? 0.0 : value;
}

void odrcsWriteWorkPoint(const OdRcsWorkPoint& point, OdStreamBuf& stream) {
  OdUInt8 coordinates[kCoordinatesSize];
  putUInt64(coordinates, bitsOf(point.x));
  putUInt64(coordinates + 8, bitsOf(point.y));
  putUInt64(coordinates + 16, bitsOf(point.z));
  stream.putBytes(coordinates, sizeof coordinates);

  OdUInt8 attributes[kAttributesSize];
  putUInt16(attributes, static_cast<OdUInt16>(point.normalIndex));
  putUInt16(attributes + 2, static_cast<OdUInt16>(point.spare));
  putUInt32(attributes + 4, point.color);
  putUInt32(attributes + 8, bitsOf(point.intensity));
  stream.putBytes(attributes, sizeof attributes);

  for (const OdUInt8 byte : point.reserved) stream.putByte(byte);
}

void odrcsReadWorkPoint(OdRcsWorkPoint& point, OdStreamBuf& stream) {
  OdUInt8 coordinates[kCoordinatesSize];
  stream.getBytes(coordinates, sizeof coordinates);
  point.x = odrcsSanitizeCoordinate(doubleOf(getUInt64(coordinates)));
  point.y = odrcsSanitizeCoordinate(doubleOf(getUInt64(coordinates + 8)));
  point.z = odrcsSanitizeCoordinate(doubleOf(getUInt64(coordinates + 16)));

  OdUInt8 rest[kAttributesSize + kReservedSize];
  stream.getBytes(rest, sizeof rest);
  point.normalIndex = static_cast<OdInt16>(getUInt16(rest));
  point.spare = static_cast<OdInt16>(getUInt16(rest + 2));
  point.color = getUInt32(rest + 4);
  point.intensity = floatOf(getUInt32(rest + 8));
  std::memcpy(point.reserved, rest + kAttributesSize, kReservedSize);
}

OdString odrcsNewTempFileName() {
  OdRxSystemServices* const services = odrxSystemServices();
  return services->getTempPath() + services->createGuidString();
}

OdStreamBufPtr odrcsOpenForDeletion(const OdString& path) {
  return odrxSystemServices()->createFile(path, kFileDeleteOnClose, kShareNone, kOpenExisting);
}

void odrcsDeleteTempFile(const OdString& path) { odrcsOpenForDeletion(path).release(); }
