/*
 * Reads and writes the fields of a 16-byte record as two 64-bit words, each assembled
 * little-endian from its bytes. The first word holds three 18-bit millimetre coordinates in its
 * low 54 bits. The second holds the colour bytes and a 14-bit normal index at bit 32. Each setter
 * changes only its own bits and leaves the rest of the record as it was.
 */
#include "PackedPoint.h"

#include <cmath>

namespace {

constexpr int kPositionWord = 0;  // word P: bytes 0-7
constexpr int kNormalWord = 8;    // word Q: bytes 8-15, colour in its low four bytes
constexpr int kColorByte = 8;
constexpr int kNormalShift = 32;
constexpr OdUInt64 kPositionMask = (OdUInt64(1) << (3 * kRcsPackedCoordinateBits)) - 1;

OdUInt64 millimetreField(float value) {
  // Rounds half up, so 2.5 becomes 3 and -0.5 becomes 0.
  const double rounded = std::floor(static_cast<double>(value) + 0.5);
  // Also turns a NaN into 0: no comparison holds for it.
  if (!(rounded >= 0.0)) return 0;
  if (rounded >= static_cast<double>(kRcsPackedCoordinateMax)) return kRcsPackedCoordinateMax;
  return static_cast<OdUInt64>(rounded);
}

}  // namespace

OdUInt64 OdRcsPackedPoint::word(int offset) const {
  OdUInt64 value = 0;
  // The byte at offset ends up as the lowest eight bits and offset + 7 as the highest.
  for (int i = 7; i >= 0; --i) value = (value << 8) | m_bytes[offset + i];
  return value;
}

void OdRcsPackedPoint::setWord(int offset, OdUInt64 value) {
  for (int i = 0; i < 8; ++i) m_bytes[offset + i] = static_cast<OdUInt8>(value >> (8 * i));
}

void OdRcsPackedPoint::setPosition(float x, float y, float z) {
  const OdUInt64 fields = millimetreField(x) | (millimetreField(y) << kRcsPackedCoordinateBits) |
                          (millimetreField(z) << (2 * kRcsPackedCoordinateBits));
  // Bits 54 to 63 of the word survive the write.
  setWord(kPositionWord, (word(kPositionWord) & ~kPositionMask) | fields);
}

void OdRcsPackedPoint::setColor(OdUInt32 color) {
  // Highest byte first, unlike the little-endian words around it.
  m_bytes[kColorByte] = static_cast<OdUInt8>(color >> 24);
  m_bytes[kColorByte + 1] = static_cast<OdUInt8>(color >> 16);
  m_bytes[kColorByte + 2] = static_cast<OdUInt8>(color >> 8);
  m_bytes[kColorByte + 3] = static_cast<OdUInt8>(color);
}

void OdRcsPackedPoint::setNormalIndex(OdUInt16 index) {
  const OdUInt64 mask = OdUInt64(kRcsPackedNormalMask) << kNormalShift;
  // Only bits 32 to 45 change, and kRcsNoNormal, 16224, fits within the 14 bits.
  const OdUInt64 field = OdUInt64(index & kRcsPackedNormalMask) << kNormalShift;
  setWord(kNormalWord, (word(kNormalWord) & ~mask) | field);
}

void OdRcsPackedPoint::position(float& x, float& y, float& z) const {
  const OdUInt64 p = word(kPositionWord);
  // Yields whole millimetres, so whatever setPosition rounded or clamped away does not come back.
  x = static_cast<float>(p & kRcsPackedCoordinateMax);
  y = static_cast<float>((p >> kRcsPackedCoordinateBits) & kRcsPackedCoordinateMax);
  z = static_cast<float>((p >> (2 * kRcsPackedCoordinateBits)) & kRcsPackedCoordinateMax);
}

OdUInt32 OdRcsPackedPoint::color() const {
  return (OdUInt32(m_bytes[kColorByte]) << 24) | (OdUInt32(m_bytes[kColorByte + 1]) << 16) |
         (OdUInt32(m_bytes[kColorByte + 2]) << 8) | OdUInt32(m_bytes[kColorByte + 3]);
}

OdUInt16 OdRcsPackedPoint::normalIndex() const {
  return static_cast<OdUInt16>((word(kNormalWord) >> kNormalShift) & kRcsPackedNormalMask);
}
