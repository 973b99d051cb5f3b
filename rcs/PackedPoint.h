#pragma once
// The 16-byte point record of an RCS file: millimetre offsets from the voxel's
// minimum corner, the colour word and the normal index.

#include "OdTypes.h"

constexpr OdUInt32 kRcsPackedPointSize = 16;
constexpr OdUInt32 kRcsPackedCoordinateBits = 18;
constexpr OdUInt64 kRcsPackedCoordinateMax = (1u << kRcsPackedCoordinateBits) - 1;  // 262143 mm
constexpr OdUInt16 kRcsPackedNormalMask = 0x3FFF;

class OdRcsPackedPoint {
 public:
  OdRcsPackedPoint() = default;

  // Millimetre offsets, rounded half up; a value outside 0 to 262143 is clamped into it.
  void setPosition(float x, float y, float z);
  // Red in the lowest byte of the word; stored as bytes intensity, blue, green, red.
  void setColor(OdUInt32 color);
  void setNormalIndex(OdUInt16 index);

  void position(float& x, float& y, float& z) const;
  OdUInt32 color() const;
  OdUInt16 normalIndex() const;

  // The record as it is stored.
  const OdUInt8* bytes() const { return m_bytes; }

 private:
  OdUInt64 word(int offset) const;
  void setWord(int offset, OdUInt64 value);

  OdUInt8 m_bytes[kRcsPackedPointSize] = {};
};

static_assert(sizeof(OdRcsPackedPoint) == kRcsPackedPointSize, "a packed point is 16 bytes");
