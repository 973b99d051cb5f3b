#pragma once
// Item types of the LASzip record and what each may look like.

#include <cstdint>

namespace laz {

enum class ItemType : uint16_t {
  Byte = 0,
  Point10 = 6,
  GpsTime11 = 7,
  Rgb12 = 8,
  WavePacket13 = 9,
  Point14 = 10,
  Rgb14 = 11,
  RgbNir14 = 12,
  WavePacket14 = 13,
  Byte14 = 14,
};

// Name as written in LASzip reports ("POINT10"), or nullptr for an unknown type.
const char* itemTypeName(uint16_t type);

// Fixed size of the item in the record; 0 for the byte items, whose size varies.
uint16_t itemFixedSize(ItemType type);

// Items of versions 3/4 (types 10..14) belong to the layered compressor.
bool isLayeredItemType(ItemType type);

}  // namespace laz
