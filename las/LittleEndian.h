/*
 * Byte-at-a-time little-endian loads and stores, so results match whatever the host's byte order
 * or the pointer's alignment; 64-bit values are built from two 32-bit halves, and doubles move by
 * bit pattern through memcpy.
 */
#pragma once
// Explicit little-endian loads and stores for the LAS file layout; the shifts
// compile to plain moves on little-endian hosts.

#include <cstdint>
#include <cstring>

namespace las {

inline uint16_t readU16(const uint8_t* p) {
  // The bytes promote to int before shifting, and the cast keeps the low 16 bits.
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reinterprets the 32 bits as two's complement, so FF FF FF FF reads as -1.
inline int32_t readI32(const uint8_t* p) { return static_cast<int32_t>(readU32(p)); }

inline uint64_t readU64(const uint8_t* p) {
  return static_cast<uint64_t>(readU32(p)) | (static_cast<uint64_t>(readU32(p + 4)) << 32);
}

inline double readF64(const uint8_t* p) {
  const uint64_t bits = readU64(p);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void writeU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void writeU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void writeI32(uint8_t* p, int32_t v) { writeU32(p, static_cast<uint32_t>(v)); }

inline void writeU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void writeF64(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  writeU64(p, bits);
}

}  // namespace las
